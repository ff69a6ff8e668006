#pragma once
// Exception tags of the dictionary: DictXML for the file reader, EntryMap
// for the sub-system, DictParser for the file format.
#include "Error/ErrorExc.h"

namespace Dict {

QLN_EXC_TAG(Dict, ::TExcService)
QLN_EXC_TAG(DictXML, TExcDict)
QLN_EXC_TAG(EntryMap, TExcDict)

namespace Detail {
QLN_EXC_TAG(DictParser, ::Dict::TExcDict)
} // namespace Detail

using Detail::TExcDictParser;
using Detail::XExcDictParser;

} // namespace Dict
