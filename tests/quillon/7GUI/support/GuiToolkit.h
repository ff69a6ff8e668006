#pragma once
// The toolkit in a GUI test: started once per process (every case runs in
// a process of its own), toolkit assertions fail the test, and modal
// dialogs are answered by a hook instead of waiting for a person.
#include <wx/dialog.h>
#include <wx/modalhook.h>

#include <functional>
#include <string>
#include <vector>

namespace guitest {

// Starts the toolkit with a plain application object (false without a
// display) and routes its assertions to test failures.
bool startToolkit();
// Routes toolkit assertions to test failures (also after a start by
// someone else).
void failOnToolkitAssertions();

// Lets the events queued so far run.
void processPending();

// Answers every modal dialog: the function sees the dialog (laid out, not
// yet shown) and returns the code it closes with, or wxID_NONE to let it run.
class ModalAnswers : public wxModalDialogHook {
public:
    explicit ModalAnswers(std::function<int(wxDialog&)> answer) : answer_(std::move(answer)) { Register(); }
    ~ModalAnswers() override { Unregister(); }

    int shown = 0;

protected:
    int Enter(wxDialog* dialog) override {
        ++shown;
        return answer_(*dialog);
    }
    void Exit(wxDialog*) override {}

private:
    std::function<int(wxDialog&)> answer_;
};

// The children of a window of one class, in creation order.
template <class W>
std::vector<W*> childrenOf(wxWindow& parent) {
    std::vector<W*> found;
    for (wxWindow* child : parent.GetChildren())
        if (W* w = dynamic_cast<W*>(child))
            found.push_back(w);
    return found;
}

// Saves a window as a PNG (for a look at a layout).
void saveScreenshot(wxWindow& window, const std::string& linuxPath);

} // namespace guitest
