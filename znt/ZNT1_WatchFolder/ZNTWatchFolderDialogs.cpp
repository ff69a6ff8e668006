/*
 * Lets the user edit one ZNTWatchFolder in place through two modal dialogs, the second opened from
 * the first. Controls are bound to the folder's own fields, and the browse handler writes through
 * pointers kept in the buttons' mUserData, so edits reach the live object and not a draft. Run
 * therefore takes a Settings copy before the first dialog is built and puts it back unless the
 * answer is OK. The radio pair for NPFilesToResult and the sort key have no direct binding to
 * their fields and are written by CanOK of the second dialog.
 */
#include "ZNTWatchFolderDialogs.h"

#include "ZNTAskDialog.h"
#include "ZNTErrors.h"
#include "ZNTString.h"
#include "ZNTVarBinder.h"

ZNTFileSpec gLastChosenFolder;
std::string gSortKeyText;

namespace {

constexpr int32_t kTextBase = 30000;
constexpr int32_t kTextSortKeyFirst = 24; // + key - 1, keys 1 to 6
constexpr int32_t kTextAnswerStandard = 31;
constexpr int32_t kTextAnswerBrowse = 32;
constexpr int32_t kTextAllEmpty = 33;
constexpr int32_t kTextBasePrompt = 34;
constexpr int32_t kTextAnswerNothing = 63;
constexpr int32_t kTextSubFolderFirst = 64; // In, Result, Error, Processed

std::string text(int32_t offset) { return ZNTString::FromResource(offset, kTextBase); }

// What the two dialogs may change; put back when the main dialog is not
// confirmed. A copy of the whole folder would release the plug-in's
// semaphores when it is destroyed, so only the settings are kept aside.
struct Settings {
    explicit Settings(const ZNTWatchFolder& w)
        : in(w.mInFolder), result(w.mResultFolder), processed(w.mProcessedFolder), error(w.mErrorFolder),
          flags(w.mFlags), mode(w.mProcessingMode), behaviour(w.mOriginalBehaviour), sortKey(w.mSortKey),
          sortOrder(w.mSortOrder) {}
    // A field that either dialog can change must be both here and in the constructor, or a
    // cancelled edit would stay in the folder. The two globals are not covered: a folder chosen by
    // browsing stays the next starting point even after a cancel.
    void PutBack(ZNTWatchFolder& w) const {
        w.mInFolder = in;
        w.mResultFolder = result;
        w.mProcessedFolder = processed;
        w.mErrorFolder = error;
        w.mFlags = flags;
        w.mProcessingMode = mode;
        w.mOriginalBehaviour = behaviour;
        w.mSortKey = sortKey;
        w.mSortOrder = sortOrder;
    }
    ZNTFileSpec in, result, processed, error;
    uint32_t flags;
    int32_t mode, behaviour, sortKey, sortOrder;
};

// The pointer was stored by AddFolderRow and belongs to the watch folder, which must outlive the
// dialog. Call this only with a browse button: kMoreOptions keeps a ZNTWatchFolder in the same
// mUserData field.
ZNTFileSpec* rowFolder(ZNTDialog& dialog, ZNTControlID button) {
    ZNTCoreControl* control = dialog.FindControl(button);
    return control ? reinterpret_cast<ZNTFileSpec*>(control->mUserData) : nullptr;
}

// Changes the shown text only; the caller assigns the folder itself.
void showFolder(ZNTDialog& dialog, ZNTControlID textItem, const ZNTFileSpec& folder) {
    if (ZNTStaticText* t = dialog.GetStaticText(textItem))
        t->SetText(folder.GetPath());
}

} // namespace

// ---- ZNTWatchFolderDialog ---------------------------------------------------------

bool ZNTWatchFolderDialog::Run(ZNTWatchFolder& folder, const std::string& title) {
    // Must come before the dialog is built, as the controls are bound to the folder's own fields.
    const Settings before(folder);
    ZNTControlID answer;
    {
        ZNTWatchFolderDialog dialog(kTemplateID, folder);
        dialog.SetTitle(title);
        answer = dialog.DoModal();
    }
    // Any answer other than 1 counts as a cancel. The dialog is already destroyed here, so nothing
    // it does on closing can follow PutBack.
    if (answer == 1)
        return true;
    before.PutBack(folder);
    return false;
}

ZNTWatchFolderDialog::ZNTWatchFolderDialog(int32_t templateID, ZNTWatchFolder& folder) : ZNTDialog(templateID, 5) {
    AddFolderRow(kInText, &folder.mInFolder, nullptr);
    AddFolderRow(kResultText, &folder.mResultFolder, nullptr);
    AddFolderRow(kErrorText, &folder.mErrorFolder, nullptr);
    // The Processed row depends on the choice for originals and is ruled out by kDel, in line with
    // the folder checks, which skip Processed for Del.
    const ZNTControlIDList keep = ZNTControlIDList(kKeep) && !ZNTControlIDList(kDel);
    AddFolderRow(kProcessedText, &folder.mProcessedFolder, &keep);
    for (int32_t plain : {3, 6, 9})
        AddControl(plain);
    // Counterpart of 3, 6 and 9 for the fourth row, added apart because it takes the condition.
    AddControl(kProcessedRow, &keep);
    AddControl(19);
    AddControl(15);
    ZNTIntBind<LONG> mode(&folder.mProcessingMode);
    // The group spans ids 16 to 18, and its third button, kModeHie, stands for the stored mode 2,
    // so the buttons must stay in the order of the mode values.
    AddRadioButtonGroup(kModeFile, 3, 0, nullptr, &mode);
    ZNTIntBind<LONG> behaviour(&folder.mOriginalBehaviour);
    AddRadioButtonGroup(kKeep, 3, 0, nullptr, &behaviour);
    // Number 5 is left out of the check boxes in WFAuxiliaryDialog, which edit other bits of the
    // same mFlags.
    ZNTBitBind<DWORD> param(&folder.mFlags, 5);
    AddCheckBox(kParam, nullptr, &param);
    AddButton(kMoreOptions, &ZNTWatchFolderDialog::OnMoreOptions);
    // OnMoreOptions is static and receives only the dialog, so the button carries the folder to
    // it.
    if (ZNTCoreControl* more = FindControl(kMoreOptions))
        more->mUserData = reinterpret_cast<LONG_PTR>(&folder);
}

ZNTWatchFolderDialog::~ZNTWatchFolderDialog() = default;

// A browse button's id must be its text item's id plus 1, as 4 and 5 for In: OnBrowse and
// MakeStandardFolders go back from button to text with - 1.
void ZNTWatchFolderDialog::AddFolderRow(ZNTControlID textItem, ZNTFileSpec* folder, const ZNTControlID* condition) {
    ZNTFileSpecBind binder(folder);
    AddStaticText(textItem, condition, &binder);
    const ZNTControlID button(textItem.GetID() + 1);
    AddButton(button, &ZNTWatchFolderDialog::OnBrowse, condition);
    if (ZNTCoreControl* b = FindControl(button))
        b->mUserData = reinterpret_cast<LONG_PTR>(folder);
}

bool ZNTWatchFolderDialog::OnInit() {
    // Only the modes File and JobBag are offered; a stored mode 2 keeps its
    // (hidden) button checked until another is clicked.
    if (ZNTCoreControl* hie = FindControl(kModeHie))
        hie->Show(false);
    return true;
}

// Asks the folders themselves, not the shown texts, and counts Processed even when its row is
// ruled out by the choice for originals.
bool ZNTWatchFolderDialog::AllFoldersEmpty() {
    for (int32_t button : {kInBrowse, kResultBrowse, kErrorBrowse, kProcessedBrowse}) {
        const ZNTFileSpec* folder = rowFolder(*this, button);
        if (folder && folder->IsValid())
            return false;
    }
    return true;
}

void ZNTWatchFolderDialog::MakeStandardFolders() {
    ZNTFileSpec base;
    const std::string prompt = text(kTextBasePrompt);
    if (!base.FSSelectFolder(prompt.c_str()))
        return;
    int32_t offset = kTextSubFolderFirst;
    for (int32_t button : {kInBrowse, kResultBrowse, kErrorBrowse, kProcessedBrowse}) {
        // The offset advances before a row can be skipped, so names stay with their buttons:
        // Result gets 65 even if the In button is not found.
        const std::string name = text(offset++);
        ZNTFileSpec* folder = rowFolder(*this, button);
        if (!folder)
            continue;
        // Each row starts again from the base, and the row's folder is assigned only once the
        // sub-folder could be entered or created.
        ZNTFileSpec sub = base;
        if (sub.FSEnterSubFolder(name, ZNTFileSpec::SubCreate) != ZNTNoErr)
            continue; // the row stays as it was
        *folder = sub;
        showFolder(*this, button - 1, sub);
    }
}

void ZNTWatchFolderDialog::OnBrowse(ZNTDialog* dialog, const ZNTEvent& event) {
    auto* self = dynamic_cast<ZNTWatchFolderDialog*>(dialog);
    const int32_t item = event.Item.GetID();
    if (!self || (item != kInBrowse && item != kResultBrowse && item != kErrorBrowse && item != kProcessedBrowse))
        return;
    // The question comes only while all four folders are unset; with one of them set, the button
    // goes straight to browsing.
    if (self->AllFoldersEmpty()) {
        // The answers are numbered in the order of the texts: 1 does nothing, 2 makes the standard
        // folders, and anything else goes on to browse for this row.
        const LONG answer = ZNTAskDialog::AskThreeButtons(text(kTextAllEmpty), text(kTextAnswerNothing),
                                                          text(kTextAnswerStandard), text(kTextAnswerBrowse));
        if (answer == 1)
            return;
        if (answer == 2) {
            self->MakeStandardFolders();
            return;
        }
    }
    ZNTFileSpec* folder = rowFolder(*self, item);
    if (!folder) {
        ZNTReportInternalError("theSpec", 0, nullptr, "ZNTWatchFolderDialogs", __LINE__);
        return;
    }
    // Selection works on a copy, so a cancelled choice leaves both the row and gLastChosenFolder
    // as they were. An unset row starts from the folder chosen last for any row.
    ZNTFileSpec chosen = folder->IsValid() ? *folder : gLastChosenFolder;
    if (!chosen.FSSelectFolder(nullptr))
        return;
    *folder = chosen;
    showFolder(*self, item - 1, chosen);
    gLastChosenFolder = chosen;
}

void ZNTWatchFolderDialog::OnMoreOptions(ZNTDialog* dialog, const ZNTEvent& event) {
    if (!dialog || event.Item != kMoreOptions)
        return;
    ZNTCoreControl* button = dialog->FindControl(kMoreOptions);
    auto* folder = button ? reinterpret_cast<ZNTWatchFolder*>(button->mUserData) : nullptr;
    if (!folder)
        return;
    // Taken from the button as it is checked now, not from mProcessingMode, so the second dialog
    // follows the choice on screen.
    bool jobBag = false;
    if (ZNTRadioButton* r = dialog->GetRadioButton(kModeJobBag))
        jobBag = r->IsChecked();
    WFAuxiliaryDialog aux(WFAuxiliaryDialog::kTemplateID, jobBag, *folder);
    // The answer is not needed: accepted edits are already in the folder, and a cancel of the main
    // dialog undoes them through Run.
    aux.DoModal();
}

// ---- WFAuxiliaryDialog ------------------------------------------------------------

WFAuxiliaryDialog::WFAuxiliaryDialog(int32_t templateID, bool jobBagMode, ZNTWatchFolder& folder)
    : ZNTDialog(templateID, 5), mJobBagMode(jobBagMode), mWatchFolder(&folder) {
    std::vector<std::string> keys;
    for (int32_t key = 1; key <= 6; ++key)
        keys.push_back(text(kTextSortKeyFirst + key - 1));
    // The list is bound to text, not to the number: key 3 selects keys[2], the text at offset 26.
    // CanOK turns the text back into a key.
    if (folder.mSortKey >= 1 && folder.mSortKey <= 6)
        gSortKeyText = keys[size_t(folder.mSortKey - 1)];

    DWORD* flags = &folder.mFlags;
    // Each check box gets its own binder on the shared mFlags, so the numbers passed below must
    // differ from one another.
    auto bit = [&](int32_t item, LONG number, const ZNTControlID* condition = nullptr) {
        ZNTBitBind<DWORD> binder(flags, number);
        AddCheckBox(item, condition, &binder);
    };
    bit(kCach, 0);
    bit(kJAndF, 2);
    bit(kNon, 3);
    AddStaticText(kJobBagNote);
    const ZNTControlID non(kNon);
    bit(kNonNow, 4, &non);
    bit(kNonPDFFiles, 6);
    bit(kCTr, 7);
    bit(kAuxFlag, 8);
    bit(kDocChange, 10);
    ZNTStringBind key(&gSortKeyText);
    AddPopUpList(kSortKey, &keys, 0, nullptr, &key);
    ZNTIntBind<LONG> order(&folder.mSortOrder);
    AddRadioButtonGroup(kAscending, 2, 0, nullptr, &order);
    // Has no binder, since two buttons stand for the one flag NPFilesToResult: OnInit checks the
    // right one and CanOK writes the flag.
    AddRadioButtonGroup(kNPFilesToError, 2, 0);
    bit(kProcessAllFiles, 13);
}

// mJobBagMode is fixed when the dialog is built, so these controls are set once here and not in
// UpdateEnabling.
bool WFAuxiliaryDialog::OnInit() {
    for (int32_t item : {kJAndF, kProcessAllFiles})
        if (ZNTCoreControl* c = FindControl(item))
            c->Enable(mJobBagMode);
    for (int32_t item : {kNon, kJobBagNote})
        if (ZNTCoreControl* c = FindControl(item))
            c->Enable(!mJobBagMode);
    if (ZNTCoreControl* c = FindControl(kDocChange))
        c->Show(mWatchFolder->mDialogOption);
    const bool toResult = (mWatchFolder->mFlags & ZNTWatchFolder::NPFilesToResult) != 0;
    if (ZNTRadioButton* r = GetRadioButton(kNPFilesToError))
        r->SetChecked(!toResult);
    if (ZNTRadioButton* r = GetRadioButton(kNPFilesToResult))
        r->SetChecked(toResult);
    return true;
}

void WFAuxiliaryDialog::UpdateEnabling() {
    // The base class goes first, so that the group's state set below is the one that stays.
    ZNTDialog::UpdateEnabling();
    bool non = false;
    if (ZNTCheckBox* c = GetCheckBox(kNon))
        non = c->IsChecked();
    if (ZNTCoreControl* group = FindControl(kNPFilesToError))
        group->Enable(non);
}

// Never refuses; it is used to store what has no binder. The flag is written even while its radio
// group is disabled.
bool WFAuxiliaryDialog::CanOK() {
    bool toError = false;
    if (ZNTRadioButton* r = GetRadioButton(kNPFilesToError))
        toError = r->IsChecked();
    if (toError)
        mWatchFolder->mFlags &= ~uint32_t(ZNTWatchFolder::NPFilesToResult);
    else
        mWatchFolder->mFlags |= ZNTWatchFolder::NPFilesToResult;
    if (ZNTPopUpList* list = GetPopUpList(kSortKey)) {
        const std::string selected = list->GetFirstSelected() >= 0 ? list->GetSelectedLine() : std::string();
        // Compares with the same texts that filled the list, ignoring case; the first match wins.
        // Without a match mSortKey keeps its value.
        for (int32_t key = 1; key <= 6; ++key)
            if (ZNTString::IsEqualNoCase(text(kTextSortKeyFirst + key - 1), selected)) {
                mWatchFolder->mSortKey = key;
                break;
            }
    }
    return true;
}
