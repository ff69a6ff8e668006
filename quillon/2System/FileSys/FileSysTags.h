#pragma once
// Exception tags of the file-system component. Handlers for "FileSys" catch
// every failure of it; the file-information and Windows-call failures also
// fall under "FileSpec".
#include "Error/ErrorExc.h"

namespace FileSys {

QLN_EXC_TAG(FileSys, ::TExcSystem)
QLN_EXC_TAG(FileSpec, TExcFileSys)
QLN_EXC_TAG(FileInfo, TExcFileSys)
QLN_EXC_TAG(FileSysOp, TExcFileSys)

} // namespace FileSys
