// The logon dialog of the computer-restart entry, run headless under the UI
// driver: the process's user filled in for an empty name, OK storing both
// fields, the password never shown or recorded in the clear.
#include <gmock/gmock.h>

#include "RestartFixture.h"
#include "ZNTRestartDialog.h"
#include "standin_sandbox.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using winsi::ui::DialogScript;

class ZntRestartLogonDialog : public rt::Test {
protected:
    void SetUp() override {
        rt::Test::SetUp();
        configure(winsi::Config().set("user", "nightshift"));
    }
    // Every text the UI driver and the journal recorded, items and actions too.
    std::string uiRecords() {
        std::string all;
        for (auto& r : winsi::ui::records()) {
            all += r.kind + " " + r.text + " " + r.caption + " " + r.path + "\n";
            for (auto* items : {&r.opened, &r.closed})
                for (auto& item : *items)
                    all += "item " + std::to_string(item.id) + " " + item.text + "\n";
            for (auto& a : r.actions)
                all += a + "\n";
        }
        for (auto& j : rt::allJournalTexts())
            all += j + "\n";
        return all;
    }
    // The text of an item as the dialog showed it when it had opened.
    std::string shown(int item) {
        for (auto& r : winsi::ui::records())
            if (r.kind == "dialog" && r.name == "30200")
                for (auto& i : r.opened)
                    if (i.id == item)
                        return i.text;
        ADD_FAILURE() << "no item " << item << " in a recorded dialog 30200";
        return {};
    }
};

TEST_F(ZntRestartLogonDialog, AnEmptyUserShowsTheProcessUserWhichStaysAfterCancel) {
    ZNTRestart* r = ZNTRestart::GetInstance();
    r->SetPassword("stored pw");
    winsi::ui::expectDialog("30200", DialogScript()
                                         .set(3, "someone else")
                                         .click(2));
    // The computer entry's own settings dialog.
    auto show = r->mRestartScheduler->GetEntryDialog(entryName(30202));
    ASSERT_TRUE(show);
    show();
    EXPECT_EQ(shown(3), "nightshift");
    EXPECT_EQ(shown(4), "(password, 9 characters)"); // the stored password, masked
    EXPECT_EQ(r->GetUserName(), "nightshift");
    EXPECT_EQ(r->GetPassword(), "stored pw");
    EXPECT_THAT(uiRecords(), Not(HasSubstr("stored pw")));
}

TEST_F(ZntRestartLogonDialog, OKStoresBothFieldsAndAStoredUserIsShown) {
    ZNTRestart* r = ZNTRestart::GetInstance();
    r->SetUserName("operator");
    winsi::ui::expectDialog("30200", DialogScript()
                                         .set(3, "admin2")
                                         .set(4, "n3w pass")
                                         .click(1));
    ZNTRestartDialog::Show();
    EXPECT_EQ(shown(3), "operator");
    EXPECT_EQ(r->GetUserName(), "admin2");
    EXPECT_EQ(r->GetPassword(), "n3w pass");
    EXPECT_THAT(uiRecords(), Not(HasSubstr("n3w pass")));
    // Empty texts are accepted.
    winsi::ui::expectDialog("30200", DialogScript().set(3, "").set(4, "").click(1));
    ZNTRestartDialog::Show();
    EXPECT_EQ(r->GetUserName(), "");
    EXPECT_EQ(r->GetPassword(), "");
}

// An automatic logon that the administrator set up is kept at a computer
// restart: OK says who will log on, since the user entered here will not.
TEST_F(ZntRestartLogonDialog, OKNamesTheUserOfAnAutomaticLogonAlreadySetUp) {
    struct Row {
        const char* name;
        const char* autoAdminLogon; // nullptr: no value
        int button;
        bool told;
    } rows[] = {
        {"no automatic logon", nullptr, 1, false},
        {"automatic logon off", "0", 1, false},
        {"automatic logon on", "1", 1, true},
        {"on, but cancelled", "1", 2, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        testsupport::resetStandIn(winsi::Config().set("process.record", "true").set("admin", "true"));
        SetUp();
        rt::writeWinlogonValue("DefaultUserName", "kiosk");
        if (r.autoAdminLogon)
            rt::writeWinlogonValue("AutoAdminLogon", r.autoAdminLogon);
        winsi::ui::expectDialog("30200", DialogScript().set(3, "operator").set(4, "s3cret pw").click(r.button));
        if (r.told)
            winsi::ui::expectMessageBox(IDOK);
        ZNTRestartDialog::Show();
        auto boxes = zt::messageBoxes();
        if (r.told) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_THAT(boxes[0].text, HasSubstr("\"kiosk\" logs on"));
            EXPECT_THAT(boxes[0].text, HasSubstr("\"operator\""));
            EXPECT_EQ(ZNTRestart::GetInstance()->GetUserName(), "operator") << "kept for when the set-up goes";
        } else {
            EXPECT_THAT(boxes, ::testing::IsEmpty());
        }
        EXPECT_THAT(uiRecords(), Not(HasSubstr("s3cret pw")));
        EXPECT_THAT(zt::readFile("C:\\Logs\\app.log"), Not(HasSubstr("s3cret pw")));
        TearDown();
    }
}

} // namespace
