#pragma once
// Exception tags of the XML reader.
#include "Error/ErrorExc.h"

namespace XML {

QLN_EXC_TAG(XML, ::TExcUtil)
QLN_EXC_TAG(XMLParser, TExcXML)
QLN_EXC_TAG(XMLParserCanceled, TExcXMLParser)

} // namespace XML
