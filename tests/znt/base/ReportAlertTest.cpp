// Internal-error reports, alerts, system error texts and the error reporter.
#include <gmock/gmock.h>

#include "ZNTAlert.h"
#include "ZNTErrorMessage.h"
#include "ZNTErrors.h"
#include "ZNTLogFile.h"
#include "ZntFixture.h"

namespace {

using ::testing::ElementsAre;

// Follows messages from the reporting functions to their two destinations, the message box and the
// application log. Each test queues the boxes it expects before the call, then compares the
// recorded boxes and log entries with exact texts. SetUp publishes the application name, which
// appears as the box caption, and opens the log at level Debug so that a missing entry is not due
// to the level. Alerts show a box at once, while the shared error reporter can also be switched to
// collecting.
class ZntReport : public zt::Test {
protected:
    void SetUp() override {
        zt::Test::SetUp();
        ZNTPrefs p;
        p.SetAppName("Ferrow");
        p.SetCurrent();
        zt::useAppLog(0, ZNTLogFile::Debug); // a text log takes every level
    }
    void TearDown() override {
        // The error reporter is one global object, so collecting mode or messages left over from
        // one test would reach the next.
        gZNTErrorMessage().SetShowAlerts(true);
        gZNTErrorMessage().Clear();
        zt::Test::TearDown();
    }
};

TEST_F(ZntReport, ReportTextNamesExpressionCodeMessageAndFile) {
    // A null expression becomes "Case Invalid", and a null message leaves only the code, without a
    // blank after it. The file is cut after its last slash or backslash, whichever comes later, so
    // a/b\c.cpp gives c.cpp. Percent signs in either text must come out unchanged.
    struct Row {
        const char* expression;
        int32_t code;
        const char* message;
        const char* file;
        std::string box;
    } rows[] = {
        {"!mPath.empty()", 2, "EnterParentFolder: path is empty!", "C:\\src\\znt\\ZNTFileSpec.cpp",
         "Internal Error: \"!mPath.empty()\" (2 EnterParentFolder: path is empty!); \rFile: ZNTFileSpec.cpp, \rLine 12"},
        {nullptr, 87, nullptr, "ZNTFileSpec.cpp",
         "Internal Error: \"Case Invalid\" (87); \rFile: ZNTFileSpec.cpp, \rLine 12"},
        {"x", 0, "m", "/work/build/znt/ZNTDateTime.cpp", "Internal Error: \"x\" (0 m); \rFile: ZNTDateTime.cpp, \rLine 12"},
        {"%s%n", -1, "%d", "a/b\\c.cpp", "Internal Error: \"%s%n\" (-1 %d); \rFile: c.cpp, \rLine 12"},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.box);
        // Boxes and log are emptied for each row, so that boxes[0] and the single log entry belong
        // to this row.
        winsi::ui::clear();
        zt::clearAppLog();
        winsi::ui::expectMessageBox(IDOK);
        ZNTReportInternalError(r.expression, r.code, r.message, r.file, 12);
        auto boxes = zt::messageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, r.box);
        EXPECT_EQ(boxes[0].caption, "Ferrow");
        EXPECT_EQ(boxes[0].type, unsigned(MB_ICONHAND | MB_TASKMODAL | MB_OK));
        // The log gets the very text of the box, line breaks included, behind the prefix of an
        // error alert.
        EXPECT_THAT(zt::appLogEntries(), ElementsAre("### Error Alert: " + r.box));
    }
}

TEST_F(ZntReport, ShortFormsAndLongPartsAreBounded) {
    winsi::ui::expectMessageBox(IDOK);
    winsi::ui::expectMessageBox(IDOK);
    winsi::ui::expectMessageBox(IDOK);
    // The arguments choose the form: two strings are expression and file, and a third between them
    // is the message. Where no code is passed, the report shows 0.
    ZNTReportInternalError("e", "ZNTPrefs.cpp", 5);
    ZNTReportInternalError("e", 3, "ZNTPrefs.cpp", 5);
    std::string longMessage(600, 'm');
    ZNTReportInternalError("e", longMessage.c_str(), "ZNTPrefs.cpp", 5);
    auto boxes = zt::messageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "Internal Error: \"e\" (0); \rFile: ZNTPrefs.cpp, \rLine 5");
    EXPECT_EQ(boxes[1].text, "Internal Error: \"e\" (3); \rFile: ZNTPrefs.cpp, \rLine 5");
    // The message part holds a blank and at most 254 characters of the message.
    EXPECT_EQ(boxes[2].text, "Internal Error: \"e\" (0 " + std::string(254, 'm') + "); \rFile: ZNTPrefs.cpp, \rLine 5");
}

TEST_F(ZntReport, AlertKindsChooseIconAndLogPrefix) {
    // Kinds outside the known ones, here 0 and 7, are treated as plain: no icon and the neutral
    // prefix.
    struct Row {
        ZNTAlertKind kind;
        unsigned icon;
        const char* prefix;
    } rows[] = {
        {0, 0, "### Alert: "},
        {ZNTAlertPlain, 0, "### Alert: "},
        {ZNTAlertInfo, MB_ICONINFORMATION, "### Info Alert: "},
        {ZNTAlertWarning, MB_ICONEXCLAMATION, "### Warning Alert: "},
        {ZNTAlertError, MB_ICONHAND, "### Error Alert: "},
        {7, 0, "### Alert: "},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.kind);
        winsi::ui::clear();
        zt::clearAppLog();
        winsi::ui::expectMessageBox(IDOK, "", "Ferrow");
        // The kind stands between the format and its values, so 3 and "Hot" fill %d and %s.
        ZNTAlert("Job %d of %s", r.kind, 3, "Hot");
        auto boxes = zt::messageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Job 3 of Hot");
        EXPECT_EQ(boxes[0].type, r.icon | unsigned(MB_TASKMODAL));
        EXPECT_THAT(zt::appLogEntries(), ElementsAre(std::string(r.prefix) + "Job 3 of Hot"));
    }
}

TEST_F(ZntReport, ReadyTextIsShownLiterallyAndCut) {
    winsi::ui::expectMessageBox(IDOK, "%s%n");
    // A std::string is taken as finished text and is not formatted; "%s%n" read as a format would
    // fetch arguments that are not there.
    ZNTAlert(std::string("%s%n and 100%"), ZNTAlertInfo);
    winsi::ui::expectMessageBox(IDOK);
    // Longer text is cut at 1023 characters without any mark.
    ZNTAlert(std::string(3000, 'a'), ZNTAlertPlain);
    auto boxes = zt::messageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "%s%n and 100%");
    EXPECT_EQ(boxes[1].text, std::string(1023, 'a'));
}

TEST_F(ZntReport, AlertsAreLoggedAtLevelExtendedOnlyWhileTheLogIsReady) {
    // The box appears in all four rows; level and readiness decide only about the log entry. The
    // unready row must stay last, because the log keeps the path in the missing folder and a later
    // row would log nothing.
    struct Row {
        int32_t level;
        bool ready;
        bool logged;
    } rows[] = {{ZNTLogFile::Always, true, false}, {ZNTLogFile::Extended, true, true},
                {ZNTLogFile::Debug, true, true}, {ZNTLogFile::Debug, false, false}};
    for (Row& r : rows) {
        SCOPED_TRACE(r.level);
        zt::clearAppLog();
        ZNTLogFile& log = ZNTLogFile::GetLogFile();
        log.SetLevel(r.level);
        if (!r.ready)
            log.SetLogFile(ZNTFileSpec("C:\\NoFolder\\app.log"), true);
        winsi::ui::expectMessageBox(IDOK, "quiet");
        ZNTAlert(std::string("quiet"), ZNTAlertInfo);
        EXPECT_EQ(zt::appLogEntries().size(), r.logged ? 1u : 0u);
    }
    EXPECT_EQ(zt::messageBoxes().size(), 4u);
}

TEST_F(ZntReport, LogAlwaysWritesOnlyToAnActiveReadyLog) {
    // At this lowest level an ordinary alert is not logged, but LogAlways still writes. Switching
    // the log off stops even that.
    ZNTLogFile::GetLogFile().SetLevel(ZNTLogFile::Always);
    ZNTLogFile::LogAlways("ZNTScheduler: enabled");
    ZNTLogFile::GetLogFile().SetActive(false);
    ZNTLogFile::LogAlways("not while switched off");
    EXPECT_THAT(zt::appLogEntries(), ElementsAre("ZNTScheduler: enabled"));
}

TEST_F(ZntReport, QuestionAnswersOkOnly) {
    winsi::ui::expectMessageBox(IDOK, "Go on?");
    winsi::ui::expectMessageBox(IDCANCEL, "Go on?");
    EXPECT_TRUE(ZNTQuestionAlert("Go on?"));
    EXPECT_FALSE(ZNTQuestionAlert("Go on?"));
    auto boxes = zt::messageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].type, unsigned(MB_OKCANCEL | MB_TASKMODAL));
    // Questions leave no log entry, although the log takes every level here.
    EXPECT_TRUE(zt::appLogEntries().empty());
}

TEST_F(ZntReport, SystemErrorTexts) {
    // The wording for a known code depends on the system, so only the ending is compared. The
    // length shows that some text stands before it, and the search shows that line breaks and tabs
    // are gone.
    std::string known = ZNTOSErrorString(2);
    EXPECT_THAT(known, ::testing::EndsWith(" (Error 2)."));
    EXPECT_GT(known.size(), std::string(" (Error 2).").size());
    EXPECT_EQ(known.find_first_of("\r\n\t"), std::string::npos);
    EXPECT_EQ(ZNTOSErrorString(0x2FFFFFFF), "Unknown Errorcode (Error 805306367).");
    // This form appends to the caller's text. For an unknown code it adds only the number, without
    // the words "Unknown Errorcode" that ZNTOSErrorString gives.
    std::string text = "Copy failed:";
    ZNTGetOSErrorText(text, 0x2FFFFFFF);
    EXPECT_EQ(text, "Copy failed: (Error 805306367).");

    winsi::ui::expectMessageBox(IDOK, "(Error 5).");
    ZNTAlertOSError(5);
    EXPECT_EQ(zt::messageBoxes().at(0).type, unsigned(MB_ICONEXCLAMATION | MB_TASKMODAL));
}

TEST_F(ZntReport, DateTextFollowsTheClock) {
    winsi::setNow(2008, 11, 27, 12);
    EXPECT_EQ(ZNTGetDateText(), "2008-11-27");
}

TEST_F(ZntReport, ErrorMessagesCollectWhenAlertsAreOff) {
    ZNTErrorMessage& m = gZNTErrorMessage();
    EXPECT_TRUE(m.IsEmpty());
    m.SetShowAlerts(false);
    // With alerts off, both forms are collected: the first is formatted, while the std::string
    // keeps its %d as it stands.
    m.Warning("%s", "one");
    m.Error(std::string("two %d"));
    EXPECT_FALSE(m.IsEmpty());
    EXPECT_EQ(m.GetFirstMessage(), "Warning: one");
    EXPECT_EQ(m.GetMessages(), "Warning: one\r\nError: two %d");
    // The log gets the text without prefix, at level Debug.
    EXPECT_THAT(zt::appLogEntries(), ElementsAre("one", "two %d"));
    EXPECT_TRUE(zt::messageBoxes().empty());
    // Clear drops the messages but leaves alerts off, so the next error is collected too and
    // becomes the first message again.
    m.Clear();
    EXPECT_TRUE(m.IsEmpty());
    m.Error("%s.pdf", "three");
    EXPECT_EQ(m.GetFirstMessage(), "Error: three.pdf");
}

TEST_F(ZntReport, CollectedMessagesKeepTheLast65535Characters) {
    ZNTErrorMessage& m = gZNTErrorMessage();
    m.SetShowAlerts(false);
    m.Warning(std::string("first"));
    std::string chunk(1000, 'c');
    // "Warning: first" has 14 characters, and each error adds 1009: a line break of 2, "Error: "
    // with 7, and the chunk of 1000. The sum is 14 + 70 * 1009 = 70644, so 5109 characters must go
    // from the front.
    for (int i = 0; i < 70; ++i)
        m.Error(chunk);
    EXPECT_EQ(m.GetMessages().size(), 65535u);
    EXPECT_EQ(m.GetMessages().substr(m.GetMessages().size() - 10), std::string(10, 'c'));
    // The first message has long been cut from the collected text, so it must be kept apart from
    // it.
    EXPECT_EQ(m.GetFirstMessage(), "Warning: first");
}

TEST_F(ZntReport, ErrorMessagesShownAtOnceUseTheirKind) {
    ZNTErrorMessage& m = gZNTErrorMessage();
    for (int i = 0; i < 4; ++i)
        winsi::ui::expectMessageBox(IDOK);
    m.Warning("File %s", "a.pdf");
    m.Error(std::string("ready"));
    // Index and base are added as in the text fetches: 200 + 100 = 300.
    m.Warning(200, 100); // text 300 of the module, here the test executable
    m.Error(std::string("done"));
    auto boxes = zt::messageBoxes();
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].text, "File a.pdf");
    EXPECT_EQ(boxes[0].type & MB_ICONMASK, unsigned(MB_ICONEXCLAMATION));
    EXPECT_EQ(boxes[1].type & MB_ICONMASK, unsigned(MB_ICONHAND));
    EXPECT_EQ(boxes[2].text, "text of the executable");
    EXPECT_EQ(boxes[3].type & MB_ICONMASK, unsigned(MB_ICONHAND));
    // A message shown at once is not collected as well.
    EXPECT_TRUE(m.IsEmpty());
}

} // namespace
