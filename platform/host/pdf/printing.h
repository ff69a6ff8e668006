#pragma once
// Printing to the spool folder: each call writes the printed pages as a PDF
// "NNNN-<title>.pdf" and one tab-separated line of spool.log: sequence
// number, the document's path and the print record's fields.
#include <cstdint>
#include <string>

#include "HostRecords.h"

namespace hostpdf {

void setSpoolFolder(const std::string& windowsFolder);  // default C:\Host\Spool
const std::string& spoolFolder();

// interactiveOk answers the print dialog when the record asks for one.
void printView(uint32_t avdoc, const AVDocPrintParamsRec& rec, bool (*interactiveOk)());

} // namespace hostpdf
