/*
 * Shows the jobs of BPJobMap as lines of a list box and carries out the edits made there. A line
 * is both the display and the key: handlers turn the selected line back into a job name with
 * NameOfLine and look the job up by it, so line and map entry must change together. OnItemHit
 * sends each control to its handler, and those handlers change only the map, the list and the set
 * of deleted names. Disk files change in SaveJobs alone, reached through CanOK or the Start
 * button.
 */
#include "BPJobListDialog.h"

#include "BPGlobals.h"
#include "BPJob.h"
#include "BPPluginMap.h"
#include "BPWatchFolderDialog.h"
#include "ZNTAlert.h"
#include "ZNTAskDialog.h"
#include "ZNTRestart.h"
#include "ZNTScheduleDialog.h"
#include "ZNTString.h"

namespace {

std::string text(int32_t id) { return ZNTString::FromResource(id, -1); }

// The job map entry of `name`, or null; looking never creates one.
BPJob* findJob(const std::string& name) {
    auto found = BPJobMap().find(name);
    return found == BPJobMap().end() ? nullptr : &found->second;
}

} // namespace

CBPJobDialog::CBPJobDialog(CBPPluginMap* pluginMap) : ZNTDialog(kTemplateID, 5), mPluginMap(pluginMap) {
    // Edit, Duplicate and Delete act on the selected line, so they are given the list's ID; New,
    // Start and the restart schedule work without a selection.
    const ZNTControlID selection(kJobList);
    AddListBox(kJobList, nullptr, 0);
    AddButton(kNew);
    AddButton(kEdit, nullptr, &selection);
    AddButton(kDuplicate, nullptr, &selection);
    AddButton(kDelete, nullptr, &selection);
    AddButton(kStart);
    AddButton(kRestartSchedule);
    AddCheckBox(kJobOn);
}

CBPJobDialog::~CBPJobDialog() = default;

// Both forms add exactly one character on each side, so NameOfLine needs no knowledge of the
// state: "[Scan]" and " Scan " both give "Scan".
std::string CBPJobDialog::DisplayLine(const std::string& name, bool disabled) {
    return disabled ? "[" + name + "]" : " " + name + " ";
}

std::string CBPJobDialog::NameOfLine(const std::string& line) {
    // A line shorter than two characters has no marks to strip; the check also keeps size() - 2
    // from wrapping around.
    return line.size() < 2 ? std::string() : line.substr(1, line.size() - 2);
}

// The first rule that fails decides the text, so a name that is both taken and too long is
// reported as taken. The length limit is inclusive: 30 passes, 31 is refused.
int32_t CBPJobDialog::RefusedNameText(const std::string& name) {
    if (name.empty())
        return kTextNameEmpty;
    if (!BPIsUsableJobName(name))
        return kTextNameRefused;
    // On a file system that ignores case the two jobs would share one file.
    for (const auto& [existing, job] : BPJobMap())
        if (ZNTString::IsEqualNoCase(existing, name))
            return kTextNameTaken;
    if (name.size() > kMaxJobNameLength)
        return kTextNameTooLong;
    return 0;
}

ZNTListBox* CBPJobDialog::List() { return GetListBox(kJobList); }

bool CBPJobDialog::OnInit() {
    ZNTListBox* list = List();
    if (!list)
        return true;
    for (const auto& [name, job] : BPJobMap())
        list->InsertLine(DisplayLine(name, job.mDisabled), -1);
    if (list->Count() > 0)
        list->Select(0, true, true);
    ShowSelectedJobState();
    return true;
}

// The base class runs first so that the settings made here have the last word. Start and the check
// box depend on there being at least one job, not on a selection.
void CBPJobDialog::UpdateEnabling() {
    ZNTDialog::UpdateEnabling();
    ZNTListBox* list = List();
    const bool any = list && list->Count() > 0;
    if (ZNTCoreControl* start = FindControl(kStart))
        start->Enable(any);
    if (ZNTCoreControl* on = FindControl(kJobOn))
        on->Enable(any);
}

void CBPJobDialog::ShowSelectedJobState() {
    ZNTListBox* list = List();
    ZNTCheckBox* on = GetCheckBox(kJobOn);
    if (!list || !on)
        return;
    // The pointer leads into the job map itself, so it is used at once and not kept across
    // anything that may erase the entry.
    const BPJob* job = list->SelCount() == 1 ? findJob(NameOfLine(list->GetSelectedLine())) : nullptr;
    on->SetChecked(job && !job->mDisabled);
}

void CBPJobDialog::OnItemHit(const ZNTEvent& event) {
    switch (event.Item.GetID()) {
    case kJobList:
        if (event.Detail == ZNTEvent::DoubleClick)
            Edit();
        // Runs after Edit as well, because a double click may have changed the job whose state the
        // check box shows.
        ShowSelectedJobState();
        break;
    case kNew: New(); break;
    case kEdit: Edit(); break;
    case kRestartSchedule: EditRestartSchedule(); break;
    case kDuplicate: Duplicate(); break;
    case kDelete: Delete(); break;
    case kStart:
        // Start saves by itself and then closes with its own ID, 9, as the result, which sets it
        // apart from OK.
        SaveJobs();
        EndDialog(ZNTControlID(kStart));
        break;
    case kJobOn: SwitchSelectedJob(); break;
    default: break;
    }
}

const CBPPluginMap& CBPJobDialog::PluginMap() {
    if (!mPluginMap) {
        // Without the engine's map: one of the slaves there are now.
        if (!mOwnMap)
            mOwnMap = std::make_unique<CBPPluginMap>();
        return *mOwnMap;
    }
    return *mPluginMap;
}

// The editor works on a local job, and the name comes back through BPCurrentJobName, which is
// cleared first so that no earlier selection's name carries over. Map and list stay untouched
// unless the editor returns 1.
void CBPJobDialog::New() {
    ZNTListBox* list = List();
    if (!list)
        return;
    BPCurrentJobName().clear();
    BPJob job;
    job.mWatchFolder.mFlags |= ZNTWatchFolder::Cach | ZNTWatchFolder::DocChange | ZNTWatchFolder::Convert;
    // Ascending; the sort key stays as a new watch folder has it, so the
    // job file never holds an empty sort key.
    job.mWatchFolder.mSortOrder = ZNTWatchFolder::acent;
    {
        CBPWatchFolderDialog editor(PluginMap(), job, CBPWatchFolderDialog::New);
        if (editor.DoModal() != 1)
            return;
    }
    const std::string name = BPCurrentJobName();
    const std::string line = DisplayLine(name, job.mDisabled);
    list->InsertLine(line, -1);
    BPJobMap()[name] = job;
    // The new line is found by its text, not by an assumed position, and then selected so that the
    // check box set below belongs to it.
    for (int32_t i = 0; i < list->Count(); ++i)
        if (ZNTString::IsEqualNoCase(list->GetLine(i), line))
            list->Select(i, true, true);
    if (ZNTCheckBox* on = GetCheckBox(kJobOn))
        on->SetChecked(!job.mDisabled);
}

void CBPJobDialog::Edit() {
    ZNTListBox* list = List();
    if (!list || list->SelCount() != 1)
        return;
    const int32_t index = list->GetFirstSelected();
    BPCurrentJobName() = NameOfLine(list->GetSelectedLine());
    const BPJob* job = findJob(BPCurrentJobName());
    if (!job)
        return;
    // Editing a copy leaves the map entry as it was when the editor is cancelled.
    BPJob copy(*job);
    {
        CBPWatchFolderDialog editor(PluginMap(), copy, CBPWatchFolderDialog::Edit);
        if (editor.DoModal() != 1)
            return;
    }
    const std::string name = BPCurrentJobName();
    const std::string original = BPOriginalJobName();
    BPJobMap()[name] = copy;
    // Renaming "A" to "B" marks "A" for removal, takes "B" off the removal set in case it was
    // deleted earlier, and drops the map entry "A"; the entry "B" is already stored above. With
    // the name unchanged, only the stored job is replaced and the line stays.
    if (original != name) {
        // The old file goes only at OK or Start, before the new one is written.
        BPDeletedJobNames().insert(original);
        BPDeletedJobNames().erase(name);
        BPJobMap().erase(original);
        list->SetLine(index, DisplayLine(name, copy.mDisabled));
        list->Select(index, true, true);
    }
}

void CBPJobDialog::EditRestartSchedule() {
    ZNTRestart* restart = ZNTRestart::GetInstance();
    if (!restart || !restart->mRestartScheduler)
        return;
    ZNTScheduleDialog schedule(restart->mRestartScheduler.get());
    schedule.DoModal();
}

void CBPJobDialog::Duplicate() {
    ZNTListBox* list = List();
    if (!list || list->SelCount() != 1)
        return;
    const int32_t index = list->GetFirstSelected();
    BPCurrentJobName() = NameOfLine(list->GetSelectedLine());
    if (!findJob(BPCurrentJobName()))
        return;
    // The prompt starts with the source's own name, which RefusedNameText rejects as taken until
    // it is altered. A refused entry stays in name, so the next round offers it for correction;
    // cancelling leaves the loop and the function with nothing changed.
    std::string name = BPCurrentJobName();
    for (;;) {
        if (!ZNTTextEditDialogClass::Edit(text(kTextDuplicatePrompt), name))
            return;
        const int32_t refused = RefusedNameText(name);
        if (refused == 0)
            break;
        ZNTAlert(refused, -1, ZNTAlertPlain);
    }
    // The source is looked up again: the modal runs may not keep references.
    BPJob* source = findJob(BPCurrentJobName());
    if (!source)
        return;
    // Copied before the map is written to, so the new entry does not depend on a pointer into the
    // map. The copy keeps the source's on or off state.
    const BPJob copy(*source);
    BPJobMap()[name] = copy;
    list->InsertLine(DisplayLine(name, copy.mDisabled), index);
}

void CBPJobDialog::Delete() {
    ZNTListBox* list = List();
    if (!list || list->SelCount() != 1)
        return;
    const int32_t index = list->GetFirstSelected();
    BPCurrentJobName() = NameOfLine(list->GetSelectedLine());
    const std::string name = BPCurrentJobName();
    if (!ZNTQuestionAlert(text(kTextDeleteQuestion) + " (" + name + ")"))
        return;
    // Only memory changes here; the name is remembered so that SaveJobs can remove the job's file
    // later. The check box is refreshed because the selected line is gone.
    BPJobMap().erase(name);
    list->DeleteLine(index);
    BPDeletedJobNames().insert(name);
    ShowSelectedJobState();
}

void CBPJobDialog::SwitchSelectedJob() {
    ZNTListBox* list = List();
    ZNTCheckBox* on = GetCheckBox(kJobOn);
    if (!list || !on)
        return;
    BPJob* job = list->SelCount() == 1 ? findJob(NameOfLine(list->GetSelectedLine())) : nullptr;
    if (!job) {
        ShowSelectedJobState(); // a tick with no job selected changes nothing
        return;
    }
    const int32_t index = list->GetFirstSelected();
    const std::string name = NameOfLine(list->GetLine(index));
    // The box already shows the wanted state when this runs: ticked means on, so the flag is its
    // opposite. The line is rewritten to match, for example from " Scan " to "[Scan]".
    job->mDisabled = !on->IsChecked();
    list->SetLine(index, DisplayLine(name, job->mDisabled));
    list->Select(index, true, true);
}

// The order also matters for a rename that changes only case: on a file system that ignores case,
// writing "Scan" before removing "scan" would delete the file just written. Results are ignored,
// so one failure does not stop the remaining files or the restart settings.
void CBPJobDialog::SaveJobs() {
    // Removals first: a job deleted and made again under its name keeps its
    // new file.
    for (const std::string& name : BPDeletedJobNames())
        (void)BPRemoveJobFile(name);
    for (const auto& [name, job] : BPJobMap())
        (void)BPWriteJobFile(name, job);
    if (ZNTRestart* restart = ZNTRestart::GetInstance())
        (void)restart->SavePrefs();
}

bool CBPJobDialog::CanOK() {
    SaveJobs();
    return true;
}
