// The script object "Quillon" of Quillon.api, called from scripts run by
// an embedded host's script engine.
#include "PIHeaders.h"

#include "colour.h"
#include "documents.h"
#include "groups_pdf.h"
#include "host_imports.h"
#include "host.h"
#include "optimizer.h"
#include "paths.h"
#include "pdf_factory.h"
#include "sandbox.h"
#include "script.h"

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include <algorithm>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace {

// Splits at line feeds: "a\nb" gives two entries, an empty text gives none, and a final line feed
// adds no empty entry. Tests use it to undo the join made in a script.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream s(text);
    std::string line;
    while (std::getline(s, line))
        out.push_back(line);
    return out;
}

// Replacements of the host's preset list: every build of the optimizer's
// parameter list then fails inside the method.
ASInt32 presetsRaise(ASText**) {
    // Raising leaves the function through the host's own exception mechanism, so the return only
    // satisfies the signature.
    ASRaise(hostErrNoPreset);
    return 0;
}
// The second way to fail, a C++ exception, which has to be caught by different means than a raised
// host error.
ASInt32 presetsThrow(ASText**) { throw std::runtime_error("the preset store is gone"); }

// Loads the real plug-in module into a fresh host and drives it through scripts alone. There is no
// SetUp: each test calls start first, so that it can choose to withhold a host table.
class QuillonScript : public ::testing::Test {
protected:
    // Prepares the settings, then loads the test extension, then the plug-in, and runs the phases
    // last; the plug-in must reach the initialised state even when a table is withheld.
    void start(const char* withheldTable = nullptr) {
        host::Settings s;
        if (withheldTable)
            s.hft[withheldTable] = std::nullopt;
        s.dlclose = true;
        // The journal must be kept in memory, because journalOf reads it back to count and inspect
        // host calls.
        s.values["host.journal"] = "memory";
        h = std::make_unique<host::Host>(s);
        ASSERT_TRUE(testsupport::startTestExtension(*h, "Tests", testsupport::kImportsBasic, &ext));
        h->loadPlugin(QUILLON_MODULE);
        h->runPhases();
        ASSERT_EQ(quillonState(), host::PluginState::Initialised);
    }
    void TearDown() override {
        // Documents are closed while the host still exists, since closing them is the host's work.
        hostpdf::closeAllDocuments();
        h.reset();
    }

    host::PluginState quillonState() const {
        // The host knows the plug-in by this name, which differs from the name of the script
        // object.
        return h->pluginState("Quillon_PlugIn");
    }

    // A PDF in the sandbox, opened as the front document; answers its Linux path.
    std::string openPdf(const std::string& name, const pdftest::PdfSpec& spec = {}) {
        // Each call gets a fresh directory, and the path is returned so that a test can read the
        // file again after a script has saved over it.
        const std::string path = testsupport::freshDir("pdf") + "/" + name;
        pdftest::writePdf(path, spec);
        hostpdf::avDocOpenFromFile(hostpdf::toWindowsPath(path));
        return path;
    }

    static hostpdf::ScriptOutcome run(const std::string& source) { return hostpdf::runScript(source, "test"); }
    // Reads the message through a script of its own, which works because the getter does not
    // change it. With no error the script value null arrives here as the text "null", not as an
    // empty string.
    static std::string lastError() {
        const hostpdf::ScriptOutcome out = run("Quillon.getLastErrorMessage()");
        EXPECT_TRUE(out.ok) << out.errorLine();
        return out.resultText;
    }

    // The journal's lines of one host entry made by Quillon.
    std::vector<std::string> journalOf(const std::string& entry) const {
        std::vector<std::string> found;
        // The opening bracket makes the match end at the full entry name: a search for
        // AVUIRunOptimizer does not pick up lines of AVUIRunOptimizerEx.
        for (const std::string& l : h->journalLines())
            if (l.find(entry + "(") != std::string::npos)
                found.push_back(l);
        return found;
    }

    std::unique_ptr<host::Host> h;
    ExtensionID ext = 0;
};

TEST_F(QuillonScript, EveryContextHasTheObjectWithItsFiveMethods) {
    start();
    // The probe joins five typeof results into one text, so a missing method shows as "undefined"
    // at its position.
    const std::string probe =
        "[typeof Quillon.optimize, typeof Quillon.getOptimizerSettingList, typeof Quillon.setBlendColorSpace,"
        " typeof Quillon.getColorSpaceList, typeof Quillon.getLastErrorMessage].join(',')";
    // Two separate runs show that the object is there for a later script too, and not just for the
    // first.
    for (int run_ = 0; run_ < 2; ++run_) {
        SCOPED_TRACE(run_);
        const hostpdf::ScriptOutcome out = run(probe);
        ASSERT_TRUE(out.ok) << out.errorLine();
        EXPECT_EQ(out.resultText, "function,function,function,function,function");
    }
    EXPECT_EQ(lastError(), "null") << "no operation has run yet";
}

TEST_F(QuillonScript, WithoutTheScriptEngineTableQuillonLoadsWithoutTheObject) {
    start("ESHFT");
    // typeof on an undeclared name gives "undefined" without raising, so the script succeeds
    // although the object is absent.
    const hostpdf::ScriptOutcome out = run("typeof Quillon");
    ASSERT_TRUE(out.ok) << out.errorLine();
    EXPECT_EQ(out.resultText, "undefined");
}

TEST_F(QuillonScript, OptimizeSavesTheDocumentUnderItsOwnPathAndRunsAgain) {
    start();
    const std::string path = openPdf("Report.pdf", pdftest::pages(3));
    // The message is asked for in the same script, right after the call; null means that a
    // successful operation leaves no error behind.
    hostpdf::ScriptOutcome out = run("Quillon.optimize(host.activeDocument, 'Fast Web View');"
                                     "Quillon.getLastErrorMessage()");
    ASSERT_TRUE(out.ok) << out.errorLine();
    EXPECT_EQ(out.resultText, "null");
    {
        // The reader lives in its own scope, so it has let go of the file before the second run
        // replaces it.
        QPDF q;
        q.processFile(path.c_str());
        EXPECT_TRUE(q.isLinearized()) << "the result replaced the document's own file";
        EXPECT_EQ(q.getAllPages().size(), 3u);
    }
    // A second call on the same document, with the flag given.
    out = run("Quillon.optimize(host.activeDocument, 'Standard', true); Quillon.getLastErrorMessage()");
    ASSERT_TRUE(out.ok) << out.errorLine();
    EXPECT_EQ(out.resultText, "null");
    const auto runs = journalOf("AVUIRunOptimizerEx");
    // Must stop the test when it fails, since both entries are indexed below.
    ASSERT_EQ(runs.size(), 2u);
    // (doc, record, progress, data, mode 1, flag, 0, 0): two arguments mean flag false.
    EXPECT_NE(runs[0].find(", 1, 0, 0, 0)"), std::string::npos) << runs[0];
    // The third argument true arrives as 1 in the flag's place, after the mode, which stays 1 for
    // both calls.
    EXPECT_NE(runs[1].find(", 1, 1, 0, 0)"), std::string::npos) << runs[1];
}

TEST_F(QuillonScript, ArgumentErrorsRaiseTheirKindAndLeaveTheLastError) {
    start();
    const std::string path = openPdf("Args.pdf");
    const std::string before = pdftest::readFile(path);
    // Puts a known message in place first. Each case below must leave exactly this text, which
    // would not be visible with an empty last error.
    ASSERT_FALSE(run("Quillon.optimize(host.activeDocument, 'no such preset')").ok);
    ASSERT_EQ(lastError(), "Setting name is invalid");
    // Arguments are checked without conversion: 1 and 'true' are refused for the flag, and a file
    // name is refused for the document. Wrong types give kind 1, absent arguments kind 5.
    const struct {
        const char* call;
        int32_t kind;
        const char* name;
    } cases[] = {
        {"Quillon.optimize(host.activeDocument, 'Standard', 1)", 1, "ArgumentTypeError"},
        {"Quillon.optimize(host.activeDocument, 'Standard', 'true')", 1, "ArgumentTypeError"},
        {"Quillon.optimize('Args.pdf', 'Standard')", 1, "ArgumentTypeError"},
        {"Quillon.optimize(host.activeDocument, 7)", 1, "ArgumentTypeError"},
        {"Quillon.optimize(host.activeDocument)", 5, "MissingArgumentError"},
        {"Quillon.optimize()", 5, "MissingArgumentError"},
        {"Quillon.setBlendColorSpace(host.activeDocument, null)", 1, "ArgumentTypeError"},
        {"Quillon.setBlendColorSpace(host.activeDocument)", 5, "MissingArgumentError"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        const hostpdf::ScriptOutcome out = run(c.call);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.kind, c.kind);
        EXPECT_EQ(out.errorName, c.name);
        // Argument errors are raised before an operation starts, so they neither set nor clear the
        // message of the previous one.
        EXPECT_EQ(lastError(), "Setting name is invalid");
    }
    EXPECT_TRUE(journalOf("AVUIRunOptimizerEx").empty()) << "no run was started";
    EXPECT_EQ(pdftest::readFile(path), before);
}

TEST_F(QuillonScript, UnlistedNamesSetTheLastErrorAndRaiseWithoutAMessage) {
    start();
    openPdf("Names.pdf");
    // The names are near misses: another letter case, a letter outside ASCII, a trailing space.
    // Names must match exactly, with no trimming or folding.
    const struct {
        const char* method;
        const char* name;
        const char* lastError;
    } cases[] = {
        {"optimize", "standard", "Setting name is invalid"},
        // A text the engine hands over as a wide string.
        {"optimize", "Stündard", "Setting name is invalid"},
        {"setBlendColorSpace", "devicergb", "ColorSpace name is invalid"},
        {"setBlendColorSpace", "DeviceRGB ", "ColorSpace name is invalid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.name);
        // Several cases expect the same text, so without a successful run in between a message
        // left by the previous case could pass for a new one.
        ASSERT_TRUE(run("Quillon.optimize(host.activeDocument, 'Standard')").ok) << "the last error is cleared first";
        const hostpdf::ScriptOutcome out =
            run(std::string("Quillon.") + c.method + "(host.activeDocument, '" + c.name + "')");
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.kind, 14);
        // The host's own text: Quillon gave none.
        EXPECT_EQ(out.message, std::string(c.method) + ": the operation failed");
        EXPECT_EQ(lastError(), c.lastError);
    }
}

TEST_F(QuillonScript, ADocWithoutAViewOrAFileIsInvalid) {
    start();
    openPdf("Closed.pdf");
    // A document made in the host that has never had a file.
    const uint32_t fresh = hostpdf::pdDocCreate();
    hostpdf::avDocOpenFromPDDoc(fresh, "Untitled");
    // The view opened above keeps the document in use, so the creator's own reference can go.
    hostpdf::pdDocRelease(fresh);
    // The order matters. The first script closes the document that has a file but keeps its script
    // object; after that the active document is the one without a file, which the next two scripts
    // use.
    const char* const scripts[] = {
        "var d = host.documents[1]; d.close(false); Quillon.optimize(d, 'Standard')",
        "Quillon.optimize(host.activeDocument, 'Standard')",
        "Quillon.setBlendColorSpace(host.activeDocument, 'DeviceRGB')",
        "Quillon.setBlendColorSpace({}, 'DeviceGray')",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        const hostpdf::ScriptOutcome out = run(script);
        EXPECT_FALSE(out.ok);
        // A bad document has its own kind, 13, and brings the plug-in's own message, while an
        // unlisted name gives 14 and the host's general text.
        EXPECT_EQ(out.kind, 13);
        EXPECT_EQ(out.message, "Doc object is invalid");
        EXPECT_EQ(lastError(), "Doc object is invalid");
    }
    EXPECT_TRUE(journalOf("AVUIRunOptimizerEx").empty());
}

TEST_F(QuillonScript, ListsAreTheHostsPresetsAndColourSpacesAndIgnoreTheirArguments) {
    start();
    ASSERT_FALSE(run("Quillon.setBlendColorSpace(1, 2, 3); 0").ok);
    // Both arguments are wrong here. The message checked at the end of the test is the one about
    // the name, so the name is checked before the document.
    ASSERT_FALSE(run("Quillon.setBlendColorSpace({}, 'none')").ok);
    // Calling join in the script works only on a real array, so this also checks the type of the
    // result.
    hostpdf::ScriptOutcome out = run("Quillon.getOptimizerSettingList('ignored', 3).join('\\n')");
    ASSERT_TRUE(out.ok) << out.errorLine();
    std::vector<std::string> presets;
    for (const auto& p : hostpdf::optimizerPresets())
        presets.push_back(p.name);
    ASSERT_FALSE(presets.empty());
    EXPECT_EQ(lines(out.resultText), presets);

    out = run("Quillon.getColorSpaceList(host.activeDocument).join('\\n')");
    ASSERT_TRUE(out.ok) << out.errorLine();
    const std::vector<std::string> spaces = lines(out.resultText);
    // The first three entries are compared by position and the profile is searched for after them,
    // so a shorter list must end the test here.
    ASSERT_GE(spaces.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(spaces.begin(), spaces.begin() + 3),
              (std::vector<std::string>{"DeviceCMYK", "DeviceRGB", "DeviceGray"}));
    EXPECT_NE(std::find(spaces.begin() + 3, spaces.end(), "sRGB (built-in)"), spaces.end());
    EXPECT_EQ(lastError(), "ColorSpace name is invalid") << "the lists leave the last error alone";
}

TEST_F(QuillonScript, AFailedRunRaisesTheHostsTextAndLeavesTheFileAlone) {
    start();
    const std::string path = openPdf("Keep.pdf", pdftest::pages(2));
    const std::string before = pdftest::readFile(path);
    // The fault is set before the script runs, so the arguments pass all checks and the run itself
    // fails in the host.
    hostpdf::injectFault(hostpdf::FaultOp::Optimize, hostErrOptimizerFailed);
    const hostpdf::ScriptOutcome out = run("Quillon.optimize(host.activeDocument, 'Fast Web View')");
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.kind, 14);
    EXPECT_FALSE(out.message.empty());
    // The same text must reach the script twice, as the raised error's message and through the
    // getter.
    EXPECT_EQ(lastError(), out.message);
    EXPECT_EQ(pdftest::readFile(path), before) << "a failed run never touches the user's file";
}

TEST_F(QuillonScript, WhateverAMethodMeetsBecomesAnOperationError) {
    start();
    openPdf("Throws.pdf");
    char hostText[500] = {};
    ASGetErrorString(hostErrNoPreset, hostText, sizeof hostText);
    // One case per kind of failure; a raised host error is expected to show the host's text for
    // its code, a C++ exception its own what() text.
    const struct {
        ASInt32 (*presets)(ASText**);
        std::string message;
    } cases[] = {
        {&presetsRaise, hostText},
        {&presetsThrow, "the preset store is gone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // The replacement takes effect for the host's whole table, and the second case simply
        // replaces the first one's function.
        HFTReplaceEntry(gAcroViewHFT, AVGetOptimizerPresetsSEL, ASCallbackCreateProto(c.presets), HFTEntryReplaceable);
        // The list method is included on purpose: it leaves the last error alone when it succeeds,
        // but a failure inside it must set the message just as optimize does.
        for (const char* script : {"Quillon.optimize(host.activeDocument, 'Standard')", "Quillon.getOptimizerSettingList()"}) {
            SCOPED_TRACE(script);
            const hostpdf::ScriptOutcome out = run(script);
            EXPECT_FALSE(out.ok);
            EXPECT_EQ(out.kind, 14);
            EXPECT_EQ(out.message, c.message);
            EXPECT_EQ(lastError(), c.message);
        }
    }
    // Nothing escaped into the host.
    for (const std::string& l : h->logLines())
        EXPECT_EQ(l.find("escape"), std::string::npos) << l;
}

TEST_F(QuillonScript, BlendAndOptimizeRunOneAfterTheOtherOnTheSameDocument) {
    start();
    const std::string path = testsupport::freshDir("pdf") + "/Groups.pdf";
    qlntest::writeGroupsPdf(path, {3});
    hostpdf::avDocOpenFromFile(hostpdf::toWindowsPath(path));
    // Both operations use the one variable d, so the script's document object must stay valid
    // after the first has saved the file in place.
    hostpdf::ScriptOutcome out = run("var d = host.activeDocument;"
                                     "Quillon.setBlendColorSpace(d, 'DeviceCMYK');"
                                     "Quillon.optimize(d, 'Standard');"
                                     "Quillon.getLastErrorMessage()");
    ASSERT_TRUE(out.ok) << out.errorLine();
    EXPECT_EQ(out.resultText, "null");
    qlntest::CGroupsReport r = qlntest::readGroups(path);
    ASSERT_EQ(r.pages.size(), 3u);
    for (const qlntest::CPageGroup& g : r.pages)
        EXPECT_EQ(g.csName, "/DeviceCMYK") << "saved in place, and kept by the optimizer";
    EXPECT_EQ(qlntest::qpdfCheck(path), 0);

    // Another script later, on what the host now holds for that file.
    out = run("Quillon.setBlendColorSpace(host.activeDocument, 'sRGB (built-in)'); Quillon.getLastErrorMessage()");
    ASSERT_TRUE(out.ok) << out.errorLine();
    EXPECT_EQ(out.resultText, "null");
    r = qlntest::readGroups(path);
    // The device name from the first script is replaced: the groups now refer to one profile
    // array, with 3 components for an RGB profile.
    EXPECT_EQ(r.iccBasedArrays, 1);
    EXPECT_EQ(r.iccN, 3);
    for (const qlntest::CPageGroup& g : r.pages)
        EXPECT_EQ(g.csObject, r.pages[0].csObject);
}

TEST_F(QuillonScript, AFailedBlendRaisesItsReasonAndLeavesTheFileAlone) {
    start();
    const std::string path = testsupport::freshDir("pdf") + "/Keep.pdf";
    qlntest::writeGroupsPdf(path, {2});
    const std::string before = pdftest::readFile(path);
    hostpdf::avDocOpenFromFile(hostpdf::toWindowsPath(path));
    char diskFull[500] = {};
    ASGetErrorString(hostErrDiskFull, diskFull, sizeof diskFull);
    // Taken before either failure, so the comparison at the end covers both runs.
    const size_t profiles = hostpdf::acLiveProfiles();

    // The save fails after the document was changed in memory, so this also checks that such
    // changes do not reach the file.
    hostpdf::injectFault(hostpdf::FaultOp::Save, hostErrDiskFull);
    hostpdf::ScriptOutcome out = run("Quillon.setBlendColorSpace(host.activeDocument, 'DeviceRGB')");
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.kind, 14);
    EXPECT_EQ(out.message, diskFull);
    EXPECT_EQ(lastError(), diskFull);

    // The PDF layer's failure on a profile without data.
    hostpdf::injectColourFault(hostpdf::ColourFaultOp::ProfileData, HOST_FOURCC('g', 'o', 'n', 'e'));
    // Here the optimizer throws instead of answering false, and the script method has to turn that
    // into the same kind of error, 14, with a message.
    out = run("Quillon.setBlendColorSpace(host.activeDocument, 'sRGB (built-in)')");
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.kind, 14);
    EXPECT_FALSE(out.message.empty());
    // The text must differ from the first failure's, which proves that the earlier message was
    // replaced and not just left in place.
    EXPECT_NE(out.message, diskFull);
    EXPECT_EQ(lastError(), out.message);

    EXPECT_EQ(pdftest::readFile(path), before) << "a failed run never touches the user's file";
    EXPECT_EQ(hostpdf::acLiveProfiles(), profiles);
    EXPECT_EQ(h->exceptionFrameDepth(), 0);
}

TEST_F(QuillonScript, AnEncryptedDocumentIsBlendedAndKeepsItsSecurity) {
    start();
    const std::string path = testsupport::freshDir("pdf") + "/Locked.pdf";
    pdftest::PdfSpec spec;
    spec.pages = 2;
    spec.userPassword = "secret";
    pdftest::writePdf(path, spec);
    // The document is opened without a view first, because the callback has to supply the password
    // during opening; the view is added afterwards and the opener's reference is then released.
    const uint32_t pddoc = hostpdf::pdDocOpen(hostpdf::toWindowsPath(path), false,
                                              [](uint32_t d) { return hostpdf::pdDocAuthorize(d, "secret"); });
    hostpdf::avDocOpenFromPDDoc(pddoc);
    hostpdf::pdDocRelease(pddoc);
    const hostpdf::ScriptOutcome out =
        run("Quillon.setBlendColorSpace(host.activeDocument, 'DeviceGray'); Quillon.getLastErrorMessage()");
    ASSERT_TRUE(out.ok) << out.errorLine();
    EXPECT_EQ(out.resultText, "null");
    QPDF q;
    // Opening the result with the same password shows that it is still accepted after the save.
    q.processFile(path.c_str(), "secret");
    EXPECT_TRUE(q.isEncrypted()) << "the host's save keeps the document's security";
    // Each page must now have a group with the device space as a plain name.
    for (QPDFObjectHandle page : q.getAllPages())
        EXPECT_TRUE(page.getKey("/Group").getKey("/CS").isNameAndEquals("/DeviceGray"));
}

} // namespace
