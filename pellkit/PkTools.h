#pragma once
// Pellkit's tools and the dispatcher that chooses one for a job: printing
// with six option sets, page thumbnails, saving, comments and form fields
// exported to files in the temp folder, and the comment summary.
#include "PIHeaders.h"

#include "BatchProtocol.h"
#include "ZNTFileSpec.h"

#include <string>

namespace Pellkit {

// Texts by id: base 24200 (offsets 1..18), 24300 (1, 2, 4) and 21400 (7).
enum : int32_t {
    kIdPrint1 = 24201, kIdPrintSet1 = 24202, kIdPrintSet2 = 24203, kIdPrintSet3 = 24204, kIdPrintSet4 = 24205,
    kIdPrint2 = 24206, kIdPrintSet5 = 24207, kIdPrintSet6 = 24208,
    kIdThumbs = 24209, kIdSave = 24210, kIdSaveParam = 24211,
    kIdNotes = 24212, kIdNotesFdf = 24213, kIdNotesSummary = 24214,
    kIdForms = 24215, kIdFormsFdf = 24216, kIdFormsHtml = 24217,
    kIdPrinted = 24218, kIdPrintFailed = 24301, kIdToolFailed = 24302, kIdNoTextComment = 24304,
    kIdNoMatch = 21407,
};
std::string text(int32_t id);

// The host's default print record for Pellkit; the option sets change only
// the fields at 22, 68 and 80.
AVDocPrintParamsRec defaultPrintParams();

// Resets the result, chooses the tool by the job's command and parameter and
// runs it on the active document (which must be the job's file).
void runJob(const BatchProtocol::SlaveJob& job);

void printActiveDoc(const AVDocPrintParamsRec& params);
void createThumbnails();
void saveActiveDoc();
void exportNotesFDF();
void exportFormFields(int variant);  // 0 FDF, 1 HTML
void summarizeNotes();
ASBool acceptEveryAnnot(CosObj annot, void* data);

// "report.pdf" -> "report."; "report" -> "report."; from the last path
// component of a device-independent path only.
std::string outputStem(const std::string& diPath);
// The last component of a device-independent path.
std::string diFileName(const std::string& diPath);

// "<module folder>\Ferrow Pellkit\temp", made at start (its outcome is not
// examined then; each tool tests it).
void setTempFolder(const ZNTFileSpec& folder);
const ZNTFileSpec& tempFolder();

} // namespace Pellkit
