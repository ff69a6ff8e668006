/*
 * Drives message boxes and host questions without a screen. Tests queue expected steps, then ask;
 * a matching step supplies the answer, and each interaction is recorded with its text, answer and
 * origin. Without a matching step, strict mode reports a failure and still returns an answer,
 * while non-strict mode presses the default button. Steps and settings outlive a single call, so
 * tests that leave steps unused clear them.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <winsi/standin.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sandbox.h"
#include "ui_records.h"

using testsupport::CaptureFailures;

TEST(CoreUi, ScriptedAnswersAreGivenInOrderAndRecorded) {
    // Steps are used in the order queued. The text given needs to be only a part of the box's
    // text.
    winsi::ui::expectMessageBox(IDCANCEL, "Really");
    winsi::ui::expectMessageBox(IDYES);
    EXPECT_EQ(MessageBoxA(HWND(0x0A000001u), "Really quit?", "Ferrow", MB_OKCANCEL | MB_TASKMODAL), IDCANCEL);
    EXPECT_EQ(MessageBoxW(NULL, L"Overwrite?", L"Quillon", MB_YESNO | MB_ICONEXCLAMATION), IDYES);
    auto r = winsi::ui::records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].kind, "messagebox");
    EXPECT_EQ(r[0].owner, "0x0A000001");
    EXPECT_EQ(r[0].caption, "Ferrow");
    EXPECT_EQ(r[0].text, "Really quit?");
    EXPECT_EQ(r[0].type, unsigned(MB_OKCANCEL | MB_TASKMODAL));
    EXPECT_EQ(r[0].answer, IDCANCEL);
    EXPECT_EQ(r[0].how, "script");
    EXPECT_EQ(r[1].answer, IDYES);
    // Both steps must have been consumed; a leftover would mean a box was never shown.
    EXPECT_EQ(winsi::ui::pendingSteps(), 0u);
    EXPECT_EQ(winsi::journal("ui").size(), 2u);
}

TEST(CoreUi, StepsMatchTextAndCaptionByStringOrExpression) {
    // Slashes around the text make it a regular expression; without them it is searched for as it
    // stands.
    winsi::ui::expectMessageBox(IDNO, "/^Delete [0-9]+ files\\?$/", "Quillon");
    // An empty text accepts any message, so only the caption decides.
    winsi::ui::expectMessageBox(IDOK, "", "/^Fer/");
    EXPECT_EQ(MessageBoxA(NULL, "Delete 12 files?", "Quillon", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBoxA(NULL, "anything", "Ferrow", MB_OK), IDOK);
    {
        CaptureFailures failures;
        winsi::ui::expectMessageBox(IDNO, "/^Delete [0-9]+ files\\?$/");
        MessageBoxA(NULL, "Delete all files?", "Quillon", MB_YESNO);
        EXPECT_EQ(failures.seen.size(), 1u) << "the expression does not match";
        // Drops the step that did not match, so it cannot answer a later box.
        winsi::ui::clear();
    }
}

TEST(CoreUi, NarrowTextsAreRecordedFromTheCodePage) {
    winsi::ui::expectMessageBox(IDOK);
    MessageBoxA(NULL, "Selbstzerst\xF6rung", NULL, MB_OK);
    auto r = winsi::ui::records();
    ASSERT_EQ(r.size(), 1u);
    // The single code page byte F6 is recorded as the two UTF-8 bytes C3 B6.
    EXPECT_EQ(r[0].text, "Selbstzerst\xC3\xB6rung");
    EXPECT_EQ(r[0].caption, "Error") << "a NULL caption reads Error";
}

TEST(CoreUi, WithoutScriptTheDefaultButtonAnswers) {
    winsi::configure(winsi::Config().set("ui.strict", "false"));
    EXPECT_EQ(MessageBoxA(NULL, "a", "c", MB_OK), IDOK);
    // The buttons are Yes, No and Cancel, so the second one is No.
    EXPECT_EQ(MessageBoxA(NULL, "b", "c", MB_YESNOCANCEL | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(MessageBoxA(NULL, "c", "c", MB_ABORTRETRYIGNORE | MB_DEFBUTTON3), IDIGNORE);
    EXPECT_EQ(MessageBoxA(NULL, "d", "c", MB_RETRYCANCEL), IDRETRY);
    for (auto& r : winsi::ui::records())
        EXPECT_EQ(r.how, "default");
}

TEST(CoreUi, OnlyTheNewestRecordsAreKept) {
    winsi::configure(winsi::Config().set("ui.strict", "false"));
    const int n = 10000 + 5;
    for (int i = 0; i < n; ++i)
        MessageBoxA(NULL, ("box " + std::to_string(i)).c_str(), "c", MB_OK);
    const auto records = winsi::ui::records();
    ASSERT_EQ(records.size(), 10000u);
    // Of boxes 0 to 10004 the oldest five are dropped, leaving 5 to 10004.
    EXPECT_EQ(records.front().text, "box 5");
    EXPECT_EQ(records.back().text, "box " + std::to_string(n - 1));
}

TEST(CoreUi, StrictModeReportsUnscriptedBoxesAndStillEndsThem) {
    CaptureFailures failures;
    // Cancel is preferred here although OK is the default button, so an unscripted question is not
    // confirmed.
    EXPECT_EQ(MessageBoxA(NULL, "Continue?", "c", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBoxA(NULL, "Done", "c", MB_YESNO | MB_DEFBUTTON2), IDNO) << "no Cancel: the default button";
    ASSERT_EQ(failures.seen.size(), 2u);
    EXPECT_NE(failures.seen[0].find("Continue?"), std::string::npos);
    // A script answer the box does not have is reported, the default given.
    winsi::ui::expectMessageBox(IDYES);
    // IDYES is not a button of an OK/Cancel box. This case falls back to the default button, OK,
    // not to Cancel as an unscripted box does.
    EXPECT_EQ(MessageBoxA(NULL, "x", "c", MB_OKCANCEL), IDOK);
    EXPECT_EQ(failures.seen.size(), 3u);
    // A step for another kind of interaction does not answer a message box.
    winsi::ui::expect("alert", IDOK);
    MessageBoxA(NULL, "y", "c", MB_OK);
    EXPECT_EQ(failures.seen.size(), 4u);
    EXPECT_NE(failures.seen[3].find("next step expects a alert"), std::string::npos) << failures.seen[3];
    winsi::ui::clear();
}

TEST(CoreUi, AnswersFileOfTheConfiguration) {
    std::string file = testsupport::freshDir("answers") + "/answers.txt";
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // Each line holds a kind, an answer by name or number, and optionally the text to match.
    // Comment lines are skipped and a CR before the line end is tolerated. The number 1 is IDOK
    // and 2 is IDCANCEL.
    std::fputs("# host answers\nmessagebox IDNO Save changes\r\nalert 1\nmessagebox 2\n", f);
    std::fclose(f);
    winsi::configure(winsi::Config().set("ui.answers", file));
    EXPECT_EQ(MessageBoxA(NULL, "Save changes to x?", "c", MB_YESNOCANCEL), IDNO);
    EXPECT_EQ(winsi::ui::ask("alert", NULL, L"Host", L"Printed.", MB_OK), IDOK);
    EXPECT_EQ(MessageBoxA(NULL, "Quit?", "c", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(winsi::ui::records()[1].kind, "alert");
}

TEST(CoreUi, BadScriptsAndBadStylesAreRefused) {
    std::string file = testsupport::freshDir("answers") + "/bad.txt";
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("messagebox maybe\n", f);
    std::fclose(f);
    std::string error;
    EXPECT_FALSE(winsi::ui::loadScript(file, &error));
    EXPECT_NE(error.find("line 1"), std::string::npos) << error;
    // A script that fails to load must leave no steps queued.
    EXPECT_EQ(winsi::ui::pendingSteps(), 0u);
    SetLastError(0);
    // MessageBox returns 0 on failure, which is no button's identifier.
    EXPECT_EQ(MessageBoxA(NULL, "x", "c", 0x7), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // The host's own interactions with an unknown style are asked as OK boxes.
    winsi::ui::expect("host.alert", IDOK);
    EXPECT_EQ(winsi::ui::ask("host.alert", NULL, L"Host", L"x", 0x7), IDOK);
}
