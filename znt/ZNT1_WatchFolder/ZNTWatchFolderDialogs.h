#pragma once
// The two modal dialogs that edit a watch folder's settings: the folders,
// the processing mode, what becomes of originals and the parameter option
// (30300), and the further option flags with the sort key and order (30400).
#include <string>

#include "ZNTDialog.h"
#include "ZNTWatchFolder.h"

// Kept while the plug-in is loaded, never stored: the folder chosen last
// through a browse button, and the text of the sort-key list.
extern ZNTFileSpec gLastChosenFolder;
extern std::string gSortKeyText;

class ZNTWatchFolderDialog : public ZNTDialog {
public:
    static constexpr int32_t kTemplateID = 30300;
    enum : int32_t {
        kInText = 4, kInBrowse = 5, kResultText = 7, kResultBrowse = 8, kErrorText = 10, kErrorBrowse = 11,
        kProcessedRow = 12, kProcessedText = 13, kProcessedBrowse = 14, kModeFile = 16, kModeJobBag = 17,
        kModeHie = 18, kKeep = 20, kDel = 21, kKeepAlso = 22, kParam = 23, kMoreOptions = 24
    };

    // True when the user confirmed with OK; only then does the folder take
    // what was edited, in either dialog.
    static bool Run(ZNTWatchFolder& folder, const std::string& title);

    ZNTWatchFolderDialog(int32_t templateID, ZNTWatchFolder& folder);
    ~ZNTWatchFolderDialog() override;
    bool OnInit() override;

    void AddFolderRow(ZNTControlID textItem, ZNTFileSpec* folder, const ZNTControlID* condition);
    bool AllFoldersEmpty();

    static void OnBrowse(ZNTDialog* dialog, const ZNTEvent& event);
    static void OnMoreOptions(ZNTDialog* dialog, const ZNTEvent& event);

private:
    // The standard set-up: four sub-folders below a chosen base folder.
    void MakeStandardFolders();
};

class WFAuxiliaryDialog : public ZNTDialog {
public:
    static constexpr int32_t kTemplateID = 30400;
    enum : int32_t {
        kJAndF = 4, kCach = 7, kNon = 9, kNonNow = 10, kSortKey = 12, kAscending = 13, kDescending = 14, kCTr = 16,
        kAuxFlag = 17, kNonPDFFiles = 18, kDocChange = 19, kNPFilesToError = 20, kNPFilesToResult = 21,
        kProcessAllFiles = 22, kJobBagNote = 23
    };

    WFAuxiliaryDialog(int32_t templateID, bool jobBagMode, ZNTWatchFolder& folder);
    bool OnInit() override;
    bool CanOK() override;
    void UpdateEnabling() override;

    bool mJobBagMode;
    ZNTWatchFolder* mWatchFolder;
};
