#pragma once
// The job folder dialog (20100): one job's name, folders and options, its
// schedule and its command list with IF, ELSE and END blocks and error
// statements; with the choice of a new line's kind (20400) and the error
// statement's editor (20700). It changes the job it is given, which the
// job list hands it as a fresh job or a working copy.
#include <cstdint>
#include <string>
#include <vector>

#include "BPJob.h"
#include "BPPluginMap.h"
#include "ZNTDialog.h"

constexpr int32_t kTextNameEmpty = 21001;
constexpr int32_t kTextNameTooLong = 21002;
constexpr int32_t kTextNameTaken = 21003;
constexpr int32_t kTextNameRefused = 21004;
constexpr int32_t kTextNoCommand = 21011;
constexpr int32_t kTextStructureBase = 21012; // + 1 IF inside a block, 2 ELSE without IF, 3 error outside a block
constexpr int32_t kTextWatchFolderTitle = 21304;
// Job files are named after jobs: longer names are refused.
constexpr size_t kMaxJobName = 30;

class CBPWatchFolderDialog : public ZNTDialog {
public:
    static constexpr int32_t kTemplateID = 20100;
    enum Mode : int32_t { Edit = 1, New = 2 };
    enum : int32_t {
        kInPath = 4, kResultPath = 7, kErrorPath = 10, kProcessedPath = 13, kProcessedLabel = 14, kList = 26,
        kAdd = 32, kDuplicate = 33, kDelete = 34, kEditEntry = 35, kUp = 36, kDown = 37, kName = 39, kOptions = 41,
        kSchedule = 42, kScheduleOn = 43
    };

    CBPWatchFolderDialog(const CBPPluginMap& map, BPJob& job, int32_t mode);
    ~CBPWatchFolderDialog() override;

    bool OnInit() override;
    bool CanOK() override;
    void OnItemHit(const ZNTEvent& event) override;
    void UpdateEnabling() override;

    // Gives every line its kind by its place in the blocks and fills the
    // list; false (with the host alert) when the structure is broken.
    bool CheckStructure();

    int32_t GetSelectedEntry() const { return mSelected; }

private:
    void ShowFolders();
    // Runs `change` on the command list; a change that breaks the structure
    // is undone.
    template <class Change> void Change(Change change);
    void AddOrEdit(bool add);
    void Delete();
    void Move(int32_t step);
    void EditWatchFolder();
    void EditSchedule();
    bool IsScheduleBoxChecked();

    BPJob& mJob;
    const CBPPluginMap& mPluginMap;
    bool mEditing;
    int32_t mSelected = -1;
};

class ChooseEditDialog : public ZNTDialog {
public:
    static constexpr int32_t kTemplateID = 20400;
    enum : int32_t { kSlaveCommand = 3, kFileCommand = 4, kPlainCommand = 5, kIfBlock = 6, kErrorStatement = 7 };

    ChooseEditDialog();
    void OnItemHit(const ZNTEvent& event) override;
};

class ErrorStatementDialog : public ZNTDialog {
public:
    static constexpr int32_t kTemplateID = 20700;
    enum : int32_t { kLastError = 3, kDefinedError = 4, kNumber = 5, kText = 6 };

    explicit ErrorStatementDialog(BPCommand& entry);
    ~ErrorStatementDialog() override;
    bool CanOK() override;
    void UpdateEnabling() override;

private:
    BPCommand& mEntry;
    BPCommand mEdited;
    std::string mErrorNumberText;
};
