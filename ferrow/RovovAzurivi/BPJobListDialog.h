#pragma once
// The job list: every job of BPJobMap as one line, switched on and off,
// made, edited, duplicated and deleted in memory; OK and Start write the
// job files (removals first) and the restart settings, Cancel writes nothing.
#include <cstdint>
#include <memory>
#include <string>

#include "ZNTDialog.h"

class CBPPluginMap;

class CBPJobDialog : public ZNTDialog {
public:
    static constexpr int32_t kTemplateID = 20000;
    enum : int32_t {
        kJobList = 3,
        kNew = 4,
        kEdit = 5,
        kDuplicate = 6,
        kDelete = 7,
        kStart = 9,
        kRestartSchedule = 10,
        kJobOn = 11,
    };
    enum : int32_t {
        kTextNameEmpty = 21001,
        kTextNameTooLong = 21002,
        kTextNameTaken = 21003,
        kTextNameRefused = 21004,
        kTextDuplicatePrompt = 21101,
        kTextDeleteQuestion = 21102,
    };
    static constexpr size_t kMaxJobNameLength = 30;

    // The map goes to the job editors; the list itself does not need it.
    explicit CBPJobDialog(CBPPluginMap* pluginMap);
    ~CBPJobDialog() override;

    bool OnInit() override;
    // The OK step: writes, and always lets the dialog close.
    bool CanOK() override;
    void OnItemHit(const ZNTEvent& event) override;
    void UpdateEnabling() override;

    // "[name]" for a switched-off job, " name " otherwise; the name of a
    // line is the line without its first and last character.
    static std::string DisplayLine(const std::string& name, bool disabled);
    static std::string NameOfLine(const std::string& line);
    // The text of the alert that refuses `name` as a new job's name, or 0
    // when the name is free and fits a job file.
    static int32_t RefusedNameText(const std::string& name);

    CBPPluginMap* mPluginMap;

private:
    std::unique_ptr<CBPPluginMap> mOwnMap;
    ZNTListBox* List();
    // Check box 11 follows the one selected job; cleared without one.
    void ShowSelectedJobState();
    // The plug-in map for the job editor: the engine's, else one made here.
    const CBPPluginMap& PluginMap();
    void New();
    void Edit();
    void EditRestartSchedule();
    void Duplicate();
    void Delete();
    void SwitchSelectedJob();
    void SaveJobs();
};
