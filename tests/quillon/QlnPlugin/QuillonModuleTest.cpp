// Quillon.api loaded by an embedded host: start-up, the host-version gate,
// the data folders and the log, and the batch protocol through a test router.
#include "QlnTestRouter.h"

#include "documents.h"
#include "host.h"
#include "optimizer.h"
#include "paths.h"
#include "pdf_factory.h"
#include "sandbox.h"

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <shlobj.h>
#include <winsi/standin.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

using namespace BatchProtocol;

const PIImportRec kImports[] = {
    {"Core", &gCoreHFT, 0x40000, &gCoreHFTVersion, true},
    {"AcroSupport", &gAcroSupportHFT, 0x50000, &gAcroSupportHFTVersion, true},
    {"AcroView", &gAcroViewHFT, 0x50000, &gAcroViewHFTVersion, true},
    {nullptr, nullptr, 0, nullptr, false},
};

const char* const kEnglishRefusal =
    "Quillon requires Adobe Acrobat Professional 8.1 or newer. You are using an older version of Acrobat. "
    "Please update Acrobat in order to use Quillon.";
const char* const kGermanRefusal =
    "Quillon benötigt Adobe Acrobat Professional 8.1 oder neuer. Sie verwenden eine ältere Acrobat-Version. "
    "Führen Sie das Update aus, um Quillon verwenden zu können.";
const char* const kCommand0 = "Quillon: Optimize with a PDF Optimizer preset";

std::string readAll(const std::string& linuxPath) {
    std::ifstream in(linuxPath, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> splitCRLF(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

class QuillonModule : public ::testing::Test {
protected:
    void start(ASInt16 major = 9, ASInt16 minor = 0, const std::string& language = "ENU", bool withRouter = true) {
        host::Settings s;
        s.versionMajor = major;
        s.versionMinor = minor;
        s.language = language;
        s.dlclose = true;
        s.values["host.journal"] = "memory";
        h = std::make_unique<host::Host>(s);
        ext = h->addTestExtension("Router");
        PISetHostValues(ext, h->coreTable(), HINSTANCE(0), h->mainWindow());
        ASSERT_TRUE(PIImportTables(kImports));
        if (withRouter)
            router.install();
        ASSERT_TRUE(h->loadPlugin(QUILLON_MODULE));
        h->runPhases();
    }
    void TearDown() override {
        hostpdf::closeAllDocuments();
        h.reset();
    }

    host::PluginState quillonState() const {
        for (const auto& p : h->plugins())
            if (p.name == "Quillon_PlugIn")
                return p.state;
        return host::PluginState::Unloaded;
    }

    static std::wstring dataFolder() {
        wchar_t appData[MAX_PATH] = {};
        SHGetFolderPathW(HWND(nullptr), CSIDL_APPDATA, HANDLE(nullptr), 0, appData);
        return std::wstring(appData) + L"\\veltra software\\Adobe Acrobat\\Quillon Plug-In";
    }
    static std::string linux(const std::wstring& windowsPath) { return winsi::toLinuxPath(windowsPath).value_or(""); }
    static bool exists(const std::wstring& windowsPath) {
        return GetFileAttributesW(windowsPath.c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    // A real PDF in the sandbox, opened as the host's front document.
    std::string openPdf(const std::string& name, const pdftest::PdfSpec& spec = {}) {
        const std::string path = testsupport::freshDir("pdf") + "/" + name;
        pdftest::writePdf(path, spec);
        const std::string windows = hostpdf::toWindowsPath(path);
        if (spec.userPassword.empty()) {
            hostpdf::avDocOpenFromFile(windows);
        } else {
            const std::string password = spec.userPassword;
            uint32_t pddoc = hostpdf::pdDocOpen(windows, false,
                                                [password](uint32_t d) { return hostpdf::pdDocAuthorize(d, password); });
            hostpdf::avDocOpenFromPDDoc(pddoc);
            hostpdf::pdDocRelease(pddoc);
        }
        return windows;
    }

    // The commands Quillon registers, with their parameters and file types.
    struct CRegistration {
        int32_t status = -1;
        int32_t handshake = 0;
        std::vector<std::string> commands;
        std::vector<std::vector<std::string>> parameters;
        std::vector<std::vector<std::string>> fileTypes;
    };
    CRegistration registerSlave() {
        SlaveInfo info;
        std::memset(&info, 0, sizeof info);
        info.size = kSlaveInfoSize;
        info.handshake = kHandshakeOffered;
        CRegistration r;
        r.status = router.send(BPREGISTER, &info);
        r.handshake = info.handshake;
        r.commands = qlntest::takeTextBlock(info.commands);
        for (int i = 0; i < kMaxCommands; ++i) {
            auto p = qlntest::takeTextBlock(info.parameters[i]);
            auto t = qlntest::takeCodeBlock(info.fileTypes[i]);
            if (size_t(i) < r.commands.size()) {
                r.parameters.push_back(p);
                r.fileTypes.push_back(t);
            }
        }
        return r;
    }

    std::unique_ptr<host::Host> h;
    ExtensionID ext = 0;
    qlntest::CTestRouter router;
};

TEST_F(QuillonModule, LoadsOnHostsFrom81AndBuildsItsFoldersAndLog) {
    const struct {
        ASInt16 major, minor;
    } hosts[] = {{8, 1}, {9, 0}, {10, 2}};
    for (const auto& v : hosts) {
        SCOPED_TRACE(std::to_string(v.major) + "." + std::to_string(v.minor));
        start(v.major, v.minor);
        EXPECT_EQ(quillonState(), host::PluginState::Initialised);
        // The temporary folder is emptied at start and made again on demand.
        EXPECT_FALSE(exists(dataFolder() + L"\\Temp"));
        EXPECT_TRUE(exists(dataFolder() + L"\\Logfiles\\Quillon.log"));
        EXPECT_TRUE(router.connected());
        EXPECT_EQ(std::string(router.slave().hftName), "VELT_Quillon");
        EXPECT_EQ(std::string(router.slave().displayName), "Quillon");
        EXPECT_EQ(router.slave().kind, BPKindSlave);
        TearDown();
    }
}

TEST_F(QuillonModule, RefusesHostsOlderThan81WithItsAlert) {
    const struct {
        ASInt16 major, minor;
        const char* language;
        const char* text;
    } cases[] = {
        {8, 0, "DEU", kGermanRefusal},
        {8, 0, "deu", kEnglishRefusal},
        {8, 0, "DEUX", kEnglishRefusal},
        {7, 5, "ENU", kEnglishRefusal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        winsi::ui::clear();
        winsi::ui::expect("host.alert", IDOK, "8.1");
        start(c.major, c.minor, c.language);
        EXPECT_EQ(quillonState(), host::PluginState::Refused);
        auto records = winsi::ui::records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].text, c.text);
        // Nothing of the slave side on a host that is refused.
        EXPECT_FALSE(router.connected());
        EXPECT_FALSE(exists(dataFolder()));
        TearDown();
    }
}

TEST_F(QuillonModule, LogHeaderIsWrittenAtEveryStart) {
    start();
    TearDown();
    start();
    const auto lines = splitCRLF(readAll(linux(dataFolder() + L"\\Logfiles\\Quillon.log")));
    ASSERT_EQ(lines.size(), 14u);
    for (size_t block : {0u, 7u}) {
        EXPECT_EQ(lines[block], "");
        EXPECT_EQ(lines[block + 1], std::string(53, '='));
        EXPECT_EQ(lines[block + 2].rfind("Logging started on ", 0), 0u);
        EXPECT_EQ(lines[block + 2].size(), std::string("Logging started on YYYY-MM-DD hh:mm:ss").size());
        EXPECT_EQ(lines[block + 3].rfind("Machine Name:      ", 0), 0u);
        EXPECT_EQ(lines[block + 4].rfind("User Name:         ", 0), 0u);
        EXPECT_EQ(lines[block + 5], "Product Version:   2.0.0");
        EXPECT_EQ(lines[block + 6], "");
    }
}

TEST_F(QuillonModule, TempFolderOfAnEarlierRunIsEmptiedAtStart) {
    std::filesystem::create_directories(linux(dataFolder() + L"\\Temp\\old"));
    pdftest::writeFile(linux(dataFolder() + L"\\Temp\\stale.pdf"), "%PDF-1.4\n");
    start();
    EXPECT_EQ(quillonState(), host::PluginState::Initialised);
    EXPECT_FALSE(exists(dataFolder() + L"\\Temp\\stale.pdf"));
    EXPECT_FALSE(exists(dataFolder() + L"\\Temp\\old"));
}

} // namespace
