// The command descriptor with a dictionary of the test: a command name too
// long for its slot is cut, the same for the offer and the match.
#include "QlnPlugin/QlnBatch.h"
#include "QlnPlugin/QlnFolders.h"

#include "Boot/BootConfiguration.h"
#include "Boot/BootSubSystemManager.h"
#include "host.h"

#include <gtest/gtest.h>
#include <winsi/standin.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include "host_imports.h"

namespace {

using namespace BatchProtocol;

// Writes a dictionary whose first command name is 130 characters long and runs the plug-in's
// descriptor and command functions directly, with no router between. The descriptor fills a
// SlaveInfo with global-memory lists, which the test reads and then frees. The same dictionary
// then serves two jobs, so the offered name and the matched name are held to one cut form.
void writeFile(const std::wstring& windowsPath, const std::string& text) {
    const std::string linux = winsi::toLinuxPath(windowsPath).value_or("");
    std::filesystem::create_directories(std::filesystem::path(linux).parent_path());
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // dictionary is read.
    std::ofstream(linux, std::ios::binary) << text;
}

TEST(CommandDescriptor, ACommandNameTooLongForItsSlotIsCutTheSameForOfferAndMatch) {
    const std::string longName(130, 'Q');
    // A slot has 128 bytes, one of them for the terminating null, so 130 characters become 127.
    const std::string cutName(127, 'Q');
    writeFile(L"C:\\Host\\plug_ins\\Quillon\\Quillon.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<veltra><dict version=\"3.0\" lang=\"ENG\"><keys>"
              "<group key=\"Qln\"><entry key=\"Ferrow\"><value var=\"Command_0\">" +
                  longName + "</value></entry></group></keys></dict></veltra>\n");
    auto h = std::make_unique<host::Host>(host::Settings{});
    ASSERT_TRUE(testsupport::startTestExtension(*h, "Quillon", testsupport::kImportsDocuments));

    static const wchar_t* argv[] = {L"C:\\Host\\plug_ins\\Quillon.api"};
    static Boot::SubSystemManager manager(1, argv);
    Boot::SubSystemManager::m_ModuleID = 0x2a;
    QlnPlugin::initBootConfiguration();
    // This comes before the first getCommandName(), which takes its text from this file.
    QlnPlugin::setDictionaryFile(std::wstring(L"C:\\Host\\plug_ins\\Quillon\\Quillon.xml"));
    ASSERT_EQ(QlnPlugin::getCommandName(0), cutName);

    SlaveInfo info;
    std::memset(&info, 0, sizeof info);
    info.size = kSlaveInfoSize;
    EXPECT_EQ(QlnPlugin::CommandDescriptorFn(&info), BPnoErr);
    EXPECT_EQ(info.handshake, kHandshakeExtended);
    // Two commands at 128 bytes each; the second name therefore starts at offset 128.
    ASSERT_EQ(info.commands.used, 256);
    const char* names = static_cast<const char*>(GlobalLock(info.commands.handle));
    EXPECT_EQ(std::string(names), cutName);
    EXPECT_EQ(std::string(names + 128), QlnPlugin::getCommandName(1)) << "the dictionary's fallback text";
    GlobalUnlock(info.commands.handle);
    EXPECT_EQ(info.parameters[0].used % 128, 0);
    EXPECT_GT(info.parameters[0].used, 0) << "the presets stay with their command";
    EXPECT_EQ(info.fileTypes[0].used, 4);
    // Without the host's colour engine only the device spaces are listed.
    EXPECT_EQ(info.parameters[1].used, 3 * 128);
    EXPECT_EQ(info.fileTypes[1].used, 4);
    // Two commands are offered, so the third parameter list stays without a block and five handles
    // are left to free.
    EXPECT_FALSE(info.parameters[2].handle);
    for (HGLOBAL block : {info.commands.handle, info.parameters[0].handle, info.fileTypes[0].handle,
                          info.parameters[1].handle, info.fileTypes[1].handle})
        GlobalFree(block);
    EXPECT_TRUE(winsi::liveGlobalBlocks().empty());

    // A job is matched against the same cut name.
    const struct {
        // The references point at cutName and longName, which outlive the table.
        const std::string& command;
        int32_t status;
    } jobs[] = {{cutName, BPerrUnknownParameter}, {longName, BPerrUnknownCommand}};
    // An unknown parameter shows that the command itself was matched, since the preset is looked
    // up after it; the full 130 characters match no command.
    for (const auto& j : jobs) {
        BatchProtocol::SlaveJob job;
        std::memset(&job, 0, sizeof job);
        job.size = kSlaveJobMediumSize;
        copyToSlot(job.command, sizeof job.command, j.command.c_str());
        copyToSlot(job.parameter, sizeof job.parameter, "No Such Preset");
        BatchProtocol::SlaveResult result;
        std::memset(&result, 0, sizeof result);
        QlnPlugin::QlnCommandFn(&job, &result);
        EXPECT_EQ(result.size, kSlaveResultSize);
        EXPECT_EQ(result.status, j.status);
    }
    // The comparison is exact, so one line per job is all the debug output the test permits.
    EXPECT_EQ(winsi::debugOutput(), "Enter QlnCommandFn()\nEnter QlnCommandFn()\n");
}

} // namespace
