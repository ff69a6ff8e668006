#pragma once
// What one command line of a job runs: a slave, one of its commands and a
// parameter, taken from the engine's plug-in map (template 20300); for an
// IF line also its condition, two comparisons of the result code joined by
// a connective (template 20600). Works on its own copy of the line.
#include <map>
#include <string>
#include <utility>

#include "BPJob.h"
#include "BPPluginMap.h"
#include "ZNTDialog.h"

constexpr int32_t kTextSelPluginTitle = 21303;

class CBPSelPluginDialog : public ZNTDialog {
public:
    static constexpr int32_t kCommandTemplate = 20300;
    static constexpr int32_t kIfTemplate = 20600;
    enum : int32_t {
        kSlave = 5, kCommand = 7, kParameter = 9, kOperator1 = 11, kConnective = 12, kOperator2 = 13, kValue1 = 14,
        kValue2 = 15
    };

    CBPSelPluginDialog(const CBPPluginMap& map, const BPCommand& command, bool parameterFlag, int32_t templateID,
                       bool ifMode);
    ~CBPSelPluginDialog() override;

    bool OnInit() override;
    bool CanOK() override;
    void OnItemHit(const ZNTEvent& event) override;
    void UpdateEnabling() override;

    // The edited line, its slave's HFT name taken from the map.
    BPCommand GetCommand() const;

private:
    // The parameter lines of the current slave and command.
    std::vector<std::string> ParameterLines() const;
    void FillParameters(const std::string& select);

    const CBPPluginMap& mPluginMap;
    BPCommand mCommand;
    std::map<std::string, std::pair<std::string, std::string>> mRemembered;
    bool mParameterFlag;
    bool mIfMode;
    std::string mValue1Text;
    std::string mValue2Text;
};
