#pragma once
// The person at the screen, as the Windows stand-in's waiter: a modal
// dialog that no script step serves waits for them, running the toolkit's
// events and the host's idle rounds together (so the engine goes on working
// while a modeless window such as the state window is shown); message
// boxes, choosers and the host's own questions that no step answers are
// shown as the toolkit's dialogs and answered by them. UI thread only.
#include <windows.h>
#include <winsi/presenter.h>

#include <functional>
#include <string>

class wxWindow;

namespace HostPresenter {

class Presenter;

// The native window that a question owned by `owner` stands over: that of
// its top-level window, or none.
wxWindow* screenOwner(const Presenter& presenter, HWND owner);

// Serves the toolkit's events (a person's input among them) for `ms`
// milliseconds of the stand-in's clock: the host's wait for its next tick
// while presenting, so that its virtual clock in tests moves as Sleep would.
void serveFor(Presenter& presenter, unsigned ms);

// A message box of the stand-in (MB_YESNO ...) as the toolkit's message
// dialog shows it: its style (wxOK, wxYES_NO, wxCANCEL, the default button
// and the icon), the labels of its toolkit buttons (empty: the toolkit's
// own) and the stand-in's result for each of them (0: not on this box).
struct BoxLayout {
    long style = 0;
    int onYes = IDOK, onNo = 0, onCancel = 0; // wxID_OK or wxID_YES, wxID_NO, wxID_CANCEL
    std::string yesLabel, noLabel, cancelLabel;
};
BoxLayout boxLayout(unsigned type);
// The stand-in's result for what the toolkit's dialog ended with; a close
// without a Cancel button is the box's last button (its only one for OK).
int boxAnswer(const BoxLayout& layout, int toolkitResult);

class ScreenWaiter : public winsi::presenter::Waiter {
public:
    // `round` runs the host's idle loop for about one tick, waiting through
    // serveFor; without one a wait serves the toolkit for a tick alone.
    // Set as the stand-in's waiter for its life.
    ScreenWaiter(Presenter& presenter, std::function<void()> round);
    ~ScreenWaiter() override;
    ScreenWaiter(const ScreenWaiter&) = delete;
    ScreenWaiter& operator=(const ScreenWaiter&) = delete;

    void wait(HWND dialog) override;
    int answer(const std::string& kind, HWND owner, const std::wstring& caption, const std::wstring& text,
               unsigned type) override;
    std::optional<std::string> answerText(const std::string& kind, HWND owner, const std::wstring& title,
                                          bool password) override;
    winsi::ui::CommandDialogAnswer answerCommand(const std::string& handler, HWND owner, const std::wstring& title,
                                                 const std::vector<winsi::ui::CommandParameter>& parameters) override;

private:
    Presenter& presenter_;
    std::function<void()> round_;
};

} // namespace HostPresenter
