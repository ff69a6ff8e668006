/*
 * Tells the master what Quillon can do and carries out one job on the document in front.
 * CommandDescriptorFn collects the lists in CInfoBlocks and copies them to the master's record
 * only when they are complete. QlnCommandFn finds the command by comparing the job's text with the
 * names from getCommandName, the same ones the enquiry offered. processJobDocument then checks
 * parameter, document and encryption in that order before the optimizer writes its result to the
 * Temp folder. Outcomes go back as a status with a message; exceptions are also shown and logged.
 */
#include "QlnPlugin/QlnBatch.h"

#include "QlnPlugin/QlnFolders.h"
#include "QlnPlugin/QlnSlave.h"

#include "PDFEngine/PDFEngineHostAccess.h"
#include "Qln/QlnOptimizer.h"

#include "Dict/DictEntryMap.h"
#include "Encoding/Encoding.h"
#include "FileSys/FileSysOperations.h"

#include <cstring>
#include <cwctype>
#include <vector>

namespace QlnPlugin {
namespace {

using namespace BatchProtocol;

// The commands offered to the master, in their order.
const int32_t c_OfferedCommands[] = {Qln::cmdOptimize, Qln::cmdBlendColorSpace};

using BatchSlave::slotText;

void setResult(SlaveResult& result, int32_t status, const std::string& message) {
    result.status = status;
    BatchSlave::setMessage(result, message);
}

// Compares without regard to case, as Windows does: "C:\Docs\A.pdf" equals "c:\docs\a.PDF". Only
// the text counts, so a short 8.3 name and the long name of one file differ.
bool samePath(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towupper(wint_t(a[i])) != std::towupper(wint_t(b[i])))
            return false;
    return true;
}

void showAlert(const std::string& text) { AVAlert(ALERT_ERROR, text.c_str(), "OK", nullptr, nullptr, true); }

// The blocks of one enquiry; freed unless handed over to the master.
struct CInfoBlocks {
    GlobalBlock commands{};
    std::vector<GlobalBlock> parameters;
    std::vector<GlobalBlock> fileTypes;
    bool handedOver = false;

    // Covers both the early return for lack of memory and exceptions. After the hand-over the
    // master's record holds the same blocks, and freeing them here would leave it with dead
    // memory.
    ~CInfoBlocks() {
        if (handedOver)
            return;
        freeGlobalBlock(commands);
        for (GlobalBlock& b : parameters)
            freeGlobalBlock(b);
        for (GlobalBlock& b : fileTypes)
            freeGlobalBlock(b);
    }
};

// Adds one command (its name already cut to the slot) with its parameters
// and file type; false only when memory runs out. Parameter names too long
// for a slot are left out.
bool addCommand(CInfoBlocks& blocks, const std::string& name, const std::vector<std::string>& parameters) {
    // One entry per accepted command makes the size the command count, and this limit bounds the
    // indexes CommandDescriptorFn writes in the master's record. A surplus command is dropped
    // without an error.
    if (int(blocks.parameters.size()) >= kMaxCommands)
        return true;
    GlobalBlock params{};
    GlobalBlock types{};
    bool ok = true;
    for (const std::string& p : parameters) {
        // A 128-byte slot holds 127 characters and the terminator. Longer names are skipped before
        // the append, whose false would otherwise be taken for lack of memory.
        if (p.size() > c_BlockTextSlot - 1)
            continue;
        if (!appendBlockString(params, p)) {
            ok = false;
            break;
        }
    }
    // The command name goes last, so no name is listed when its parameter or type list has failed.
    ok = ok && appendBlockCode(types, "PDF") && appendBlockString(blocks.commands, name);
    if (!ok) {
        // These two are not in blocks yet, so its destructor would miss them; the names list is
        // left to it.
        freeGlobalBlock(params);
        freeGlobalBlock(types);
        return false;
    }
    // Both vectors grow together, so one index leads to the parameters and the file type of the
    // same command.
    blocks.parameters.push_back(params);
    blocks.fileTypes.push_back(types);
    return true;
}

} // namespace

std::string getCommandName(int32_t command) {
    // Cut to its slot here, so that the name offered and the name a job is
    // matched against are the same text.
    std::string name = Encoding::convert<std::string>(
        Dict::getText(Dict::getLanguage(), "Qln", "Ferrow", "Command_" + std::to_string(command)));
    // A name of 130 characters keeps its first 127.
    if (name.size() > c_BlockTextSlot - 1)
        name.resize(c_BlockTextSlot - 1);
    return name;
}

std::string getErrorText(const std::string& key) {
    return Encoding::convert<std::string>(Dict::getText(Dict::getLanguage(), "Error", key, ""));
}

int32_t CommandDescriptorFn(SlaveInfo* info) {
    // The size is checked first, so a record of another layout is neither read further nor written
    // to.
    if (!info || info->size != kSlaveInfoSize)
        return BPerrInfoSize;
    try {
        CInfoBlocks blocks;
        for (int32_t command : c_OfferedCommands) {
            const std::vector<std::string> parameters = command == Qln::cmdOptimize ? Qln::getOptimizerSettingList()
                                                                                    : Qln::getColorSpaceList();
            if (!addCommand(blocks, getCommandName(command), parameters))
                return BPerrNoMemory;
        }
        // The master's record is first written here, so a failed enquiry leaves its lists
        // untouched.
        info->commands = blocks.commands;
        for (size_t i = 0; i < blocks.parameters.size(); ++i) {
            info->parameters[i] = blocks.parameters[i];
            info->fileTypes[i] = blocks.fileTypes[i];
        }
        info->handshake = kHandshakeExtended;
        blocks.handedOver = true;
        return BPnoErr;
    } catch (...) {
        // The lists have been freed by now, as blocks was destroyed on the way to this handler.
        return BPerrCommandFailed;
    }
}

CJobFileNames getOrigAndSaveAsFileName(AVDoc avdoc) {
    static const char* const function = "QlnPlugin::getOrigAndSaveAsFileName";
    CJobFileNames names;
    const FileSys::CFileSpec temp = getTempFolder();
    // With no document open avdoc is null; the assertion then fails here instead of the host being
    // asked about a null view.
    const PDDoc pdDoc = PDF_ASSERT_NOT_NULL(avdoc ? AVDocGetPDDoc(avdoc) : PDDoc(0), "pdDoc", function);
    const ASFile asfile = PDF_ASSERT_NOT_NULL(PDDocGetFile(pdDoc), "asfile", function);
    const ASFileSys fileSys = PDFEngine::getDefaultFileSys();
    const ASPathName pathName = PDF_ASSERT_NOT_NULL(ASFileAcquirePathName(asfile), "pathName", function);
    // Releases the acquired path name on return and when a later step throws. It needs its name:
    // an unnamed temporary would release the path before it is read.
    const PDFEngine::CPathNameHolder release{fileSys, pathName};
    names.source = PDFEngine::getPathNameText(fileSys, pathName);
    // Only the file name is kept, so a.pdf from two different folders leads to the same result
    // path.
    names.result = (temp + FileSys::CFileSpec(names.source).getFile()).getFullPath();
    names.encrypted = PDDocGetSecurityHandlerName(pdDoc) != 0;
    return names;
}

void processJobDocument(int32_t command, const std::string& parameter, const std::string& jobFile,
                        SlaveResult& result) {
    Qln::COptimizer optimizer(command);
    const int32_t index = optimizer.findParam(parameter);
    if (index < 0) {
        setResult(result, BPerrUnknownParameter, getErrorText("not_found1") + parameter + getErrorText("not_found2"));
        return;
    }
    const AVDoc avdoc = AVAppGetActiveDoc();
    const CJobFileNames names = getOrigAndSaveAsFileName(avdoc);
    writeLogValue("Document to process: ", names.source);
    // The master opened the job's file; anything else in front is not ours to change.
    if (!samePath(Encoding::convert<std::wstring>(jobFile), names.source)) {
        setResult(result, BPerrCommandFailed, getErrorText("not_active"));
        return;
    }
    // Asked after the path check, so the message concerns the job's own document.
    if (names.encrypted) {
        setResult(result, BPerrCommandFailed, getErrorText("encrypted"));
        return;
    }
    // A result of an earlier job under the same name must not pass for this
    // one; a document opened from the Temp folder is its own result, not stale.
    const FileSys::CFileSpec target(names.result);
    if (!samePath(names.result, names.source) && target.exists())
        FileSys::remove(target, false); // lint-ok: Quillon's own temporary result
    // The last argument is the flag scripts can give to optimize; batch jobs leave it false.
    if (optimizer.execute(command, avdoc, names.result, index, false)) {
        reportProducedFile(target.getNarrowPath());
        setResult(result, BPnoErr, "Success");
    } else {
        setResult(result, BPerrCommandFailed, optimizer.getLastError());
    }
}

void QlnCommandFn(const SlaveJob* job, SlaveResult* result) {
    OutputDebugStringA("Enter QlnCommandFn()\n");
    // Without a result record there is nowhere to put even an error.
    if (!result)
        return;
    // Set before any other step, so each later way out leaves a record with its size filled in.
    result->size = kSlaveResultSize;
    try {
        if (!job) {
            setResult(*result, BPerrJobSize, "");
            return;
        }
        const std::string command = slotText(job->command);
        bool known = false;
        for (int32_t offered : c_OfferedCommands) {
            // The match is on translated text, so the dictionary language must still be the one
            // used at the enquiry.
            if (command == getCommandName(offered)) {
                processJobDocument(offered, slotText(job->parameter), slotText(job->filePath), *result);
                known = true;
                break;
            }
        }
        if (!known)
            setResult(*result, BPerrUnknownCommand, getErrorText("unknown_cmd"));
    } catch (const Error::CException& exc) {
        const std::string text = exc.getData().message.getNarrowText(true);
        // Showing or logging the text can throw as well; that is swallowed so that the status
        // below is still set.
        try {
            showAlert(text);
            writeLogLine(text);
        } catch (...) {
        }
        setResult(*result, BPerrCommandFailed, text);
    } catch (...) {
        const std::string text = "Unknown exception caught !";
        try {
            showAlert(text);
            writeLogLine(text);
        } catch (...) {
        }
        setResult(*result, BPerrCommandFailed, text);
    }
}

} // namespace QlnPlugin
