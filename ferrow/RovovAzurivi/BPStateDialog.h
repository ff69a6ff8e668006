#pragma once
// The small window that shows, while the engine processes files, the job,
// the file, what the engine does and the command in progress. It cannot be
// closed by the user: its Cancel (also the close box and Escape) asks the
// engine to stop, and the engine then ends it.
#include "ZNTDialog.h"

#include <cstdint>
#include <string>

constexpr int32_t kStateDialogTemplate = 20200;
constexpr int32_t kTextStateDialogTitle = 21302;

// The texts the state machine shows, in this order.
struct BPStateDisplay {
    std::string job;     // item 8
    std::string state;   // item 3
    std::string file;    // item 10
    std::string command; // item 12
};

class CBPStateDialog : public ZNTDialog {
public:
    enum : int32_t { kItemState = 3, kItemJob = 8, kItemFile = 10, kItemCommand = 12 };

    CBPStateDialog();
    ~CBPStateDialog() override;

    // Sets only the texts that changed since the last update.
    void Update(const BPStateDisplay& display);
    const BPStateDisplay& Shown() const { return mShown; }

    bool OnInit() override;
    bool CanOK() override;
    bool CanCancel() override;

private:
    void Show(int32_t item, const std::string& text, std::string& shown);

    BPStateDisplay mShown;
};
