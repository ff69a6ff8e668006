/*
 * Lets the user edit one job: its name, folders, schedule and command list with IF/ELSE/END
 * blocks. OnItemHit sends each button to a handler, and the handlers that alter the list do so
 * through Change, which undoes an edit that CheckStructure rejects. CheckStructure also derives
 * each command's kind from its position and refills the list box, while UpdateEnabling reads the
 * selection back into mSelected, the index the handlers work on. CanOK is the last gate before the
 * job is accepted. Two small dialogs serve AddOrEdit: one picks the kind of a new entry, the other
 * edits an error statement.
 */
#include "BPWatchFolderDialog.h"

#include <climits>
#include <utility>

#include "BPGlobals.h"
#include "BPSelPluginDialog.h"
#include "BPWatchFolder.h"
#include "PIHeaders.h"
#include "ZNTAlert.h"
#include "ZNTScheduleDialog.h"
#include "ZNTString.h"
#include "ZNTVarBinder.h"
#include "ZNTWatchFolderDialogs.h"

namespace {

std::string text(int32_t id) { return ZNTString::FromResource(id, -1); }

void alert(int32_t id) { ZNTAlert(id, -1, ZNTAlertPlain); }

bool isMarker(const BPCommand& c) { return c.mKind == BPCommand::Else || c.mKind == BPCommand::End; }

} // namespace

// ---- CBPWatchFolderDialog ----------------------------------------------------------

CBPWatchFolderDialog::CBPWatchFolderDialog(const CBPPluginMap& map, BPJob& job, int32_t mode)
    : ZNTDialog(kTemplateID, 1), mJob(job), mPluginMap(map), mEditing(mode == Edit) {
    // The name field is bound to the global current job name, which is where CanOK reads it after
    // StoreValues.
    ZNTStringBind name(&BPCurrentJobName());
    AddEditText(kName, nullptr, &name);
    AddListBox(kList, nullptr, 0);
    AddButton(kAdd);
    const ZNTControlID selection(kList);
    for (int32_t button : {kDuplicate, kDelete, kEditEntry})
        AddButton(button, nullptr, &selection);
    AddButton(kUp);
    AddButton(kDown);
    AddButton(kOptions);
    AddButton(kSchedule);
    AddCheckBox(kScheduleOn);
    // The path fields have no binding: ShowFolders fills them, and the folders themselves are
    // changed through EditWatchFolder.
    for (int32_t path : {kInPath, kResultPath, kErrorPath, kProcessedPath})
        AddEditText(path);
    AddStaticText(kProcessedLabel);
}

CBPWatchFolderDialog::~CBPWatchFolderDialog() = default;

void CBPWatchFolderDialog::ShowFolders() {
    const ZNTWatchFolder& w = mJob.mWatchFolder;
    const std::pair<int32_t, const ZNTFileSpec*> rows[] = {{kInPath, &w.mInFolder},
                                                           {kResultPath, &w.mResultFolder},
                                                           {kErrorPath, &w.mErrorFolder},
                                                           {kProcessedPath, &w.mProcessedFolder}};
    for (auto [item, folder] : rows)
        if (ZNTEditText* e = GetEditText(item))
            e->SetText(folder->GetPath());
    // With originals deleted there is no use for a processed folder, so its path and label are
    // greyed out.
    const bool processed = w.mOriginalBehaviour != ZNTWatchFolder::Del;
    for (int32_t item : {kProcessedPath, kProcessedLabel})
        if (ZNTCoreControl* c = FindControl(item))
            c->Enable(processed);
}

bool CBPWatchFolderDialog::IsScheduleBoxChecked() {
    ZNTCheckBox* box = GetCheckBox(kScheduleOn);
    return box && box->IsChecked();
}

bool CBPWatchFolderDialog::OnInit() {
    // Must be taken before the user can type: CanOK needs the name the job was opened under to
    // tell the job from the others in the map.
    BPOriginalJobName() = BPCurrentJobName();
    ShowFolders();
    if (ZNTCheckBox* box = GetCheckBox(kScheduleOn))
        box->SetChecked(mJob.mScheduler.mEnabled);
    // The result is ignored on purpose of opening the dialog anyway; CanOK runs the check again
    // before the job is accepted.
    CheckStructure();
    return true;
}

// Walks the list once with two flags, since blocks cannot nest. Command, IF, command, ELSE,
// command, END, command gives the four commands the kinds Command, CommandInIf, CommandInElse and
// Command. The first violation shows its message and returns false before the selection and the
// list box are touched, though kinds set earlier in the pass stay changed.
bool CBPWatchFolderDialog::CheckStructure() {
    bool inIf = false, inElse = false;
    for (BPCommand& c : mJob.mCommands) {
        int32_t message = 0;
        switch (c.mKind) {
        case BPCommand::If:
            if (inIf || inElse)
                message = 1;
            else
                inIf = true;
            break;
        case BPCommand::Else:
            // This also catches a second ELSE in one block, because the first one has already
            // cleared inIf.
            if (!inIf) {
                message = 2;
            } else {
                inIf = false;
                inElse = true;
            }
            break;
        case BPCommand::ErrorInIf:
        case BPCommand::ErrorInElse:
            // The two error kinds are interchangeable on input: the position decides which one is
            // stored, so an error statement moved from the IF part to the ELSE part changes kind
            // here.
            if (inIf)
                c.mKind = BPCommand::ErrorInIf;
            else if (inElse)
                c.mKind = BPCommand::ErrorInElse;
            else
                message = 3;
            break;
        case BPCommand::End: inIf = inElse = false; break;
        default: c.mKind = inIf ? BPCommand::CommandInIf : inElse ? BPCommand::CommandInElse : BPCommand::Command;
        }
        if (message) {
            const std::string shown = text(kTextStructureBase + message);
            AVAlert(2, shown.c_str(), "OK", nullptr, nullptr, false);
            return false;
        }
    }
    const int32_t count = int32_t(mJob.mCommands.size());
    // Brings the selection back into range after an edit: -1 for an empty list, 0 when nothing was
    // selected, and with three entries an index of 3 becomes 2.
    if (count == 0)
        mSelected = -1;
    else if (mSelected < 0)
        mSelected = 0;
    else if (mSelected >= count)
        mSelected = count - 1;
    if (ZNTListBox* list = GetListBox(kList)) {
        list->SetLines(BPCommandListTexts(mJob.mCommands));
        if (mSelected >= 0)
            list->Select(mSelected, true, true);
    }
    return true;
}

// Runs an edit as a transaction on the whole command list. The callback returns false only when it
// changed nothing, so no restore is needed then. After a rejected edit the old list and selection
// come back, and the second CheckStructure refills the list box from them.
template <class ChangeFn> void CBPWatchFolderDialog::Change(ChangeFn change) {
    const std::vector<BPCommand> saved = mJob.mCommands;
    const int32_t savedSelection = mSelected;
    if (!change())
        return;
    if (CheckStructure())
        return;
    mJob.mCommands = saved;
    mSelected = savedSelection;
    CheckStructure();
}

void CBPWatchFolderDialog::AddOrEdit(bool add) {
    std::vector<BPCommand>& list = mJob.mCommands;
    const bool selected = mSelected >= 0 && size_t(mSelected) < list.size();
    if (!add && !selected)
        return;
    // Work is done on a copy, so leaving any of the dialogs below without confirming leaves the
    // list as it was.
    BPCommand entry = add ? BPCommand() : list[size_t(mSelected)];
    int32_t action = ChooseEditDialog::kSlaveCommand;
    if (add) {
        ChooseEditDialog choose;
        action = choose.DoModal().GetID();
        // A result outside the button range means that no kind was chosen.
        if (action < ChooseEditDialog::kSlaveCommand || action > ChooseEditDialog::kErrorStatement)
            return;
    } else if (isMarker(entry)) {
        return;
    } else if (BPIsFileCommand(entry)) {
        action = ChooseEditDialog::kFileCommand;
    } else if (BPIsPlainBuiltinCommand(entry)) {
        action = ChooseEditDialog::kPlainCommand;
    } else if (entry.mKind == BPCommand::If) {
        action = ChooseEditDialog::kIfBlock;
    } else if (entry.IsErrorStatement()) {
        action = ChooseEditDialog::kErrorStatement;
    }

    const bool parameterFlag = (mJob.mWatchFolder.mFlags & ZNTWatchFolder::Param) != 0;
    switch (action) {
    case ChooseEditDialog::kSlaveCommand:
    case ChooseEditDialog::kIfBlock: {
        const bool ifMode = action == ChooseEditDialog::kIfBlock;
        CBPSelPluginDialog select(mPluginMap, entry, parameterFlag,
                                  ifMode ? CBPSelPluginDialog::kIfTemplate : CBPSelPluginDialog::kCommandTemplate,
                                  ifMode);
        if (select.DoModal() != 1)
            return;
        entry = select.GetCommand();
        // Only the IF kind has to be set by hand; CheckStructure gives an ordinary command its
        // kind from where it stands.
        if (ifMode)
            entry.mKind = BPCommand::If;
        break;
    }
    case ChooseEditDialog::kFileCommand: {
        ZNTFileSpec file(entry.mParameter);
        if (!file.FSSelectFile(ZNTFileTypeList(ZNTFileTypeAll)))
            return;
        entry.mSlaveName = text(kTextBuiltInSlave);
        entry.mCommandName = text(kTextRunWithFile);
        entry.mParameter = file.GetPath();
        break;
    }
    case ChooseEditDialog::kPlainCommand:
        entry.mSlaveName = text(kTextBuiltInSlave);
        entry.mCommandName = text(kTextRunWithoutParameter);
        entry.mParameter.clear();
        break;
    case ChooseEditDialog::kErrorStatement: {
        ErrorStatementDialog edit(entry);
        if (edit.DoModal() != 1)
            return;
        break;
    }
    default: return;
    }

    Change([&] {
        if (!add) {
            list[size_t(mSelected)] = entry;
            return true;
        }
        // A new entry goes before the selected one, or at the end without a selection: X added to
        // A, B, C with B selected gives A, X, B, C, and X becomes the selection.
        size_t at = list.size();
        if (mSelected >= 0 && size_t(mSelected) < list.size())
            at = size_t(mSelected);
        list.insert(list.begin() + std::ptrdiff_t(at), entry);
        // An IF brings its ELSE and END along, so the block is complete at once: IF, ELSE, END in
        // consecutive rows. Inside an existing block CheckStructure refuses the new IF, and Change
        // takes all three rows out again.
        if (action == ChooseEditDialog::kIfBlock) {
            BPCommand otherwise, end;
            otherwise.mKind = BPCommand::Else;
            end.mKind = BPCommand::End;
            list.insert(list.begin() + std::ptrdiff_t(at) + 1, {otherwise, end});
        }
        mSelected = int32_t(at);
        return true;
    });
}

void CBPWatchFolderDialog::Delete() {
    Change([&] {
        std::vector<BPCommand>& list = mJob.mCommands;
        if (mSelected < 0 || size_t(mSelected) >= list.size())
            return false;
        const size_t at = size_t(mSelected);
        if (list[at].mKind == BPCommand::If) {
            // The block goes with its IF: its END, the first ELSE before that
            // and its error statements; its commands stay, outside a block.
            size_t end = at + 1;
            // Without an END the scan stops at list.size(), and the block then reaches to the last
            // entry.
            while (end < list.size() && list[end].mKind != BPCommand::End)
                ++end;
            bool elseFound = false;
            std::vector<BPCommand> kept;
            // IF, a, ELSE, b, error, END, c is first reduced to IF, a, b, c; the erase below then
            // leaves a, b, c. Entries up to the IF are kept untouched, so its index is still right
            // for that erase. CheckStructure afterwards turns a and b into ordinary commands.
            for (size_t i = 0; i < list.size(); ++i) {
                if (i > at && i <= end && i < list.size()) {
                    const BPCommand& c = list[i];
                    if (c.mKind == BPCommand::End && i == end)
                        continue;
                    if (c.mKind == BPCommand::Else && !elseFound) {
                        elseFound = true;
                        continue;
                    }
                    if (c.IsErrorStatement())
                        continue;
                }
                kept.push_back(list[i]);
            }
            list = std::move(kept);
        }
        list.erase(list.begin() + std::ptrdiff_t(at));
        // Deleting the last of three entries moves the selection from 2 to 1; deleting the only
        // entry gives -1.
        if (mSelected >= int32_t(list.size()))
            mSelected = int32_t(list.size()) - 1;
        return true;
    });
}

// Swaps the entry with its neighbour, so a command can cross a block boundary and get a new kind
// from CheckStructure. Swaps that break a block are undone, such as moving an IF below its own
// ELSE.
void CBPWatchFolderDialog::Move(int32_t step) {
    Change([&] {
        std::vector<BPCommand>& list = mJob.mCommands;
        const int32_t other = mSelected + step;
        // The selection needs its own test: with nothing selected, -1 plus a step of 1 gives 0,
        // which looks like a valid target.
        if (mSelected < 0 || other < 0 || other >= int32_t(list.size()))
            return false;
        std::swap(list[size_t(mSelected)], list[size_t(other)]);
        mSelected = other;
        return true;
    });
}

void CBPWatchFolderDialog::EditWatchFolder() {
    const std::string title = text(kTextWatchFolderTitle);
    // Reopens the folder dialog until its folders pass the check or the user cancels. Since
    // cancelling can leave folders that do not pass, CanOK checks them again.
    while (ZNTWatchFolderDialog::Run(mJob.mWatchFolder, title) && !mJob.mWatchFolder.CheckFolders()) {
    }
    ShowFolders();
}

void CBPWatchFolderDialog::EditSchedule() {
    // The check box is copied to the scheduler first, so the schedule dialog starts from what the
    // user sees here; afterwards the box takes over whatever state the scheduler was left in.
    mJob.mScheduler.Enable(IsScheduleBoxChecked());
    {
        ZNTScheduleDialog schedule(&mJob.mScheduler);
        schedule.DoModal();
    }
    if (ZNTCheckBox* box = GetCheckBox(kScheduleOn))
        box->SetChecked(mJob.mScheduler.mEnabled);
}

void CBPWatchFolderDialog::OnItemHit(const ZNTEvent& event) {
    switch (event.Item.GetID()) {
    case kList:
        if (event.Detail == ZNTEvent::DoubleClick)
            AddOrEdit(false);
        break;
    case kAdd: AddOrEdit(true); break;
    case kEditEntry: AddOrEdit(false); break;
    case kDuplicate:
        Change([&] {
            std::vector<BPCommand>& list = mJob.mCommands;
            if (mSelected < 0 || size_t(mSelected) >= list.size())
                return false;
            // The copy goes in at the selected index, pushing the original down one row, and the
            // selection stays on the copy. Duplicating an IF is undone, because the second IF
            // would open inside the first.
            const BPCommand copy = list[size_t(mSelected)];
            list.insert(list.begin() + mSelected, copy);
            return true;
        });
        break;
    case kDelete: Delete(); break;
    case kUp: Move(-1); break;
    case kDown: Move(1); break;
    case kOptions: EditWatchFolder(); break;
    case kSchedule: EditSchedule(); break;
    default: break;
    }
}

void CBPWatchFolderDialog::UpdateEnabling() {
    // The base class goes first, so that the rules below have the last word on these controls.
    ZNTDialog::UpdateEnabling();
    ZNTListBox* list = GetListBox(kList);
    mSelected = list ? list->GetFirstSelected() : -1;
    const int32_t count = int32_t(mJob.mCommands.size());
    const bool selected = mSelected >= 0 && mSelected < count;
    if (selected) {
        // ELSE and END belong to their IF and are not edited or deleted alone; Delete does not
        // test for them itself, so this disabling is what holds the rule.
        const bool marker = isMarker(mJob.mCommands[size_t(mSelected)]);
        for (int32_t item : {kDelete, kEditEntry})
            if (ZNTCoreControl* c = FindControl(item))
                c->Enable(!marker);
    }
    if (ZNTCoreControl* c = FindControl(kUp))
        c->Enable(selected && mSelected > 0);
    if (ZNTCoreControl* c = FindControl(kDown))
        c->Enable(selected && mSelected < count - 1);
}

bool CBPWatchFolderDialog::CanOK() {
    // Fetches the typed name into the global before any test below reads it.
    StoreValues();
    mJob.mScheduler.Enable(IsScheduleBoxChecked());
    if (!mJob.mWatchFolder.CheckFolders())
        return false;
    const std::string& name = BPCurrentJobName();
    if (name.empty()) {
        alert(kTextNameEmpty);
        return false;
    }
    if (name.size() > kMaxJobName) {
        alert(kTextNameTooLong);
        return false;
    }
    if (!BPIsUsableJobName(name)) {
        alert(kTextNameRefused);
        return false;
    }
    // Job files are named after jobs and names are found without regard to
    // case: a name is taken by any other job that differs only in case.
    for (const auto& [other, job] : BPJobMap())
        if (ZNTString::IsEqualNoCase(other, name) && (!mEditing || other != BPOriginalJobName())) {
            alert(kTextNameTaken);
            return false;
        }
    if (mJob.mCommands.empty()) {
        alert(kTextNoCommand);
        return false;
    }
    // A job opened with a broken structure is not saved as it is.
    if (!CheckStructure())
        return false;
    // The accepted types follow from the flag and replace the previous list. This comes after
    // every check, so a refused OK leaves them alone.
    if (mJob.mWatchFolder.mFlags & ZNTWatchFolder::NonPDFFiles)
        mJob.mWatchFolder.mFileTypes = CBPWatchFolder::GetKnownFileTypes();
    else
        mJob.mWatchFolder.mFileTypes = ZNTFileTypeList(ZNTFileTypePDF);
    return true;
}

// ---- ChooseEditDialog ---------------------------------------------------------------

ChooseEditDialog::ChooseEditDialog() : ZNTDialog(kTemplateID, 1) {
    // Counts through the button IDs, so the kinds must stay consecutive from kSlaveCommand to
    // kErrorStatement; OnItemHit and AddOrEdit test the same range.
    for (int32_t button = kSlaveCommand; button <= kErrorStatement; ++button)
        AddButton(button);
}

void ChooseEditDialog::OnItemHit(const ZNTEvent& event) {
    const int32_t item = event.Item.GetID();
    // The ID of the button pressed becomes the dialog's result, which AddOrEdit uses directly as
    // the action.
    if (item >= kSlaveCommand && item <= kErrorStatement)
        EndDialog(ZNTControlID(item));
}

// ---- ErrorStatementDialog -----------------------------------------------------------

ErrorStatementDialog::ErrorStatementDialog(BPCommand& entry)
    : ZNTDialog(kTemplateID, 1), mEntry(entry), mEdited(entry),
      mErrorNumberText(ZNTString::FromLong(entry.mErrorNumber)) {
    ZNTIntBind<LONG> source(&mEdited.mErrorSource);
    AddRadioButtonGroup(kLastError, 2, 0, nullptr, &source);
    const ZNTControlID defined(kDefinedError);
    ZNTStringBind number(&mErrorNumberText);
    AddEditText(kNumber, &defined, &number);
    ZNTStringBind message(&mEdited.mErrorText);
    AddEditText(kText, &defined, &message);
}

ErrorStatementDialog::~ErrorStatementDialog() = default;

bool ErrorStatementDialog::CanOK() {
    StoreValues();
    // Job files keep one command per line, its fields between TABs.
    if (mEdited.mErrorText.find_first_of("\t\r\n") != std::string::npos) {
        ZNTAlert(std::string("The error text cannot hold a tab or a line break."), ZNTAlertPlain);
        return false;
    }
    bool overflow = false;
    const int64_t number = ZNTLeadingInteger(mErrorNumberText, &overflow);
    // Parsing in 64 bits lets the range test see values that would not fit: 2147483648 is read
    // correctly and then refused.
    if (overflow || number < INT32_MIN || number > INT32_MAX) {
        ZNTAlert(std::string("The error number is not valid."), ZNTAlertPlain);
        return false;
    }
    mEdited.mErrorNumber = int32_t(number);
    // A provisional kind: CheckStructure changes it to ErrorInElse in an ELSE part and rejects the
    // statement outside a block.
    mEdited.mKind = BPCommand::ErrorInIf;
    mEntry = mEdited;
    return true;
}

void ErrorStatementDialog::UpdateEnabling() { ZNTDialog::UpdateEnabling(); }
