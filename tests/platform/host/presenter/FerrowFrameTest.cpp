// Ferrow and Quillon loaded by an embedded host under the presenter: the
// main window's menu bar has Ferrow's item, and choosing it there opens
// Ferrow's job list, shown by the presenter while it waits for the person.
// Without a display the case skips.
// The toolkit's headers come before the Windows ones (their A/W macros).
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/menu.h>

#include "PresenterFixture.h"

#include "host.h"
#include "host_imports.h"
#include "plugin_copies.h"
#include "sandbox.h"

#include <winsi/presenter.h>
#include <winsi/standin.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
namespace pr = winsi::presenter;

namespace {

// One copy per test program: a loaded module stays mapped.
const std::string& pluginFolder() {
    static const std::string folder = [] {
        const std::string f = testsupport::freshDir("plug_ins");
        for (const char* module : {"Ferrow.api", "Quillon.api"})
            testsupport::copyPlugin(PLUGIN_DIR, f, module);
        return f;
    }();
    return folder;
}

// The person: looks at the dialog the presenter shows, then closes it.
class Person : public pr::Waiter {
public:
    explicit Person(HostPresenter::Presenter& p) : presenter_(p) {}
    void wait(HWND dialog) override {
        presenter_.pump();
        if (auto* native = dynamic_cast<wxDialog*>(presenter_.nativeOf(dialog))) {
            titles.push_back(native->GetTitle().utf8_string());
            shown = shown || native->IsShown();
        }
        pr::close(dialog);
    }
    int answer(const std::string&, HWND, const std::wstring&, const std::wstring&, unsigned) override { return IDOK; }
    std::optional<std::string> answerText(const std::string&, HWND, const std::wstring&, bool) override {
        return std::nullopt;
    }
    winsi::ui::CommandDialogAnswer answerCommand(const std::string&, HWND, const std::wstring&,
                                                 const std::vector<winsi::ui::CommandParameter>&) override {
        return {IDCANCEL, {}};
    }

    std::vector<std::string> titles;
    bool shown = false;

private:
    HostPresenter::Presenter& presenter_;
};

class FerrowFrame : public presentertest::PresenterFixture {
protected:
    void SetUp() override {
        PresenterFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        host::Settings s;
        s.dlclose = true;
        s.headless = false;
        h = std::make_unique<host::Host>(s);
        ASSERT_TRUE(testsupport::startTestExtension(*h, "Probe", testsupport::kImportsBasic));
        for (const char* module : {"Ferrow.api", "Quillon.api"})
            ASSERT_TRUE(h->loadPlugin(pluginFolder() + "/" + module)) << module;
        h->runPhases();
        presenter_->showHostFrame(*h);
        settle();
    }
    void TearDown() override {
        pr::setWaiter(nullptr);
        if (h)
            h->shutdown();
        h.reset();
        PresenterFixture::TearDown();
    }

    std::unique_ptr<host::Host> h;
};

} // namespace

TEST_F(FerrowFrame, FerrowsItemInTheMenuBarOpensTheJobList) {
    auto* frame = dynamic_cast<wxFrame*>(presenter_->nativeOf(h->mainWindow()));
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->IsShown());
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_TRUE(bar);
    const int id = bar->FindMenuItem("Plug-ins", "Ferrow...");
    ASSERT_NE(id, wxNOT_FOUND) << "Ferrow's item in the host's Plug-ins menu";
    EXPECT_TRUE(bar->FindItem(id)->IsEnabled());

    Person person(*presenter_);
    pr::setWaiter(&person);
    const size_t before = winsi::ui::records().size();
    wxCommandEvent choice(wxEVT_MENU, id);
    choice.SetEventObject(frame);
    frame->ProcessWindowEvent(choice);
    presenter_->pump(); // runs the choice: the job list, until the person closes it
    pr::setWaiter(nullptr);

    ASSERT_FALSE(person.titles.empty()) << "the job list waited for the person";
    EXPECT_EQ(person.titles.front(), "Ferrow jobs");
    EXPECT_TRUE(person.shown);
    const auto recs = winsi::ui::records();
    ASSERT_GT(recs.size(), before);
    EXPECT_EQ(recs[before].name, "20000");
    EXPECT_EQ(recs[before].how, "person");
}
