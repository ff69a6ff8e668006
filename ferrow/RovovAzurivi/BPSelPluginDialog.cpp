/*
 * Lets the user pick a slave, one of its commands and a parameter in three lists that depend on
 * each other, and for an IF line also a condition. The constructor binds the lists to the fields
 * of a private copy of the line, OnInit fills them from the plug-in map, and OnItemHit refills the
 * dependent lists when a selection changes. Operators, connective and numbers reach the copy in
 * CanOK, so GetCommand has the edited condition only after that. The map is held by reference and
 * must outlive the dialog.
 */
#include "BPSelPluginDialog.h"

#include <climits>

#include "ZNTScheduleDialog.h"
#include "ZNTString.h"
#include "ZNTVarBinder.h"

namespace {

// Both ends are included: a base and base + 5 give six texts.
std::vector<std::string> texts(int32_t first, int32_t last) {
    std::vector<std::string> out;
    for (int32_t id = first; id <= last; ++id)
        out.push_back(ZNTString::FromResource(id, -1));
    return out;
}

// A condition's number: the leading integer, held to the 32-bit field.
int32_t conditionValue(const std::string& text) {
    const int64_t v = ZNTLeadingInteger(text);
    // Held before the cast, which would otherwise wrap: 3000000000 becomes 2147483647.
    return int32_t(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

// Answers the name in the list's own spelling, or an empty string. The map of remembered choices
// distinguishes case, so its keys have to be spelled as the plug-in map spells them.
std::string findNoCase(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& n : names)
        if (ZNTString::IsEqualNoCase(n, name))
            return n;
    return {};
}

} // namespace

CBPSelPluginDialog::CBPSelPluginDialog(const CBPPluginMap& map, const BPCommand& command, bool parameterFlag,
                                       int32_t templateID, bool ifMode)
    : ZNTDialog(templateID, 1), mPluginMap(map), mCommand(command), mParameterFlag(parameterFlag), mIfMode(ifMode) {
    // A plain command becomes an IF; a line that already has another kind keeps it.
    if (mIfMode && mCommand.mKind == BPCommand::Command)
        mCommand.mKind = BPCommand::If;
    // The numbers are edited as text and turned back into numbers in CanOK.
    mValue1Text = ZNTString::FromLong(mCommand.mValue1);
    mValue2Text = ZNTString::FromLong(mCommand.mValue2);
    SetTitle(ZNTString::FromResource(kTextSelPluginTitle, -1));
    ZNTStringBind slave(&mCommand.mSlaveName);
    AddPopUpList(kSlave, nullptr, 0, nullptr, &slave);
    ZNTStringBind name(&mCommand.mCommandName);
    AddPopUpList(kCommand, nullptr, 0, nullptr, &name);
    ZNTStringBind parameter(&mCommand.mParameter);
    AddPopUpList(kParameter, nullptr, 0, nullptr, &parameter);
    if (mIfMode) {
        const std::vector<std::string> operators = texts(kTextOperatorBase, kTextOperatorBase + 5);
        const std::vector<std::string> connectives = texts(kTextConnectiveBase, kTextConnectiveBase + 2);
        AddPopUpList(kOperator1, &operators, 0);
        AddPopUpList(kConnective, &connectives, 0);
        AddPopUpList(kOperator2, &operators, 0);
        ZNTStringBind value1(&mValue1Text);
        AddEditText(kValue1, nullptr, &value1);
        ZNTStringBind value2(&mValue2Text);
        AddEditText(kValue2, nullptr, &value2);
    }
}

CBPSelPluginDialog::~CBPSelPluginDialog() = default;

// Depends on the slave and command now in mCommand, so both must be current before the list is
// filled. The placeholder, if wanted, comes last.
std::vector<std::string> CBPSelPluginDialog::ParameterLines() const {
    std::vector<std::string> lines = mPluginMap.GetParameters(mCommand.mSlaveName, mCommand.mCommandName);
    if (mParameterFlag)
        lines.push_back(ZNTString::FromResource(kTextParameterPlaceholder, -1));
    return lines;
}

void CBPSelPluginDialog::FillParameters(const std::string& select) {
    if (ZNTPopUpList* list = GetPopUpList(kParameter))
        list->SetLines(ParameterLines(), &select);
}

bool CBPSelPluginDialog::OnInit() {
    const std::vector<std::string> slaves = mPluginMap.GetSlaveNames();
    // Each slave starts with an empty choice, except the line's own slave, which starts with the
    // line's command and parameter.
    for (const std::string& slave : slaves)
        mRemembered[slave] = ZNTString::IsEqualNoCase(slave, mCommand.mSlaveName)
                                 ? std::make_pair(mCommand.mCommandName, mCommand.mParameter)
                                 : std::make_pair(std::string(), std::string());
    if (ZNTPopUpList* list = GetPopUpList(kSlave))
        list->SetLines(slaves, &mCommand.mSlaveName);
    if (ZNTPopUpList* list = GetPopUpList(kCommand))
        list->SetLines(mPluginMap.GetCommands(mCommand.mSlaveName), &mCommand.mCommandName);
    FillParameters(mCommand.mParameter);
    // A list that has lines but none selected, as when the stored name is no longer offered, gets
    // its first line. An empty list is left alone.
    for (int32_t item : {kSlave, kCommand, kParameter})
        if (ZNTPopUpList* list = GetPopUpList(item); list && list->Count() > 0 && list->SelCount() == 0)
            list->Select(0, true, true);
    if (mIfMode) {
        const std::pair<int32_t, int32_t> lines[] = {
            {kOperator1, mCommand.mOperator1}, {kConnective, mCommand.mConnective}, {kOperator2, mCommand.mOperator2}};
        for (auto [item, line] : lines)
            if (ZNTPopUpList* list = GetPopUpList(item); list && line >= 0 && line < list->Count())
                list->Select(line, true, true);
    }
    return true;
}

void CBPSelPluginDialog::OnItemHit(const ZNTEvent& event) {
    // Runs first, so that mCommand already holds the new selection when the cases below read it.
    StoreValues();
    // The lists react to a new selection only: the focus reaching a list
    // (also when the dialog opens) is an item hit too.
    if (event.Detail != ZNTEvent::SelectionChanged)
        return;
    const std::string slave = findNoCase(mPluginMap.GetSlaveNames(), mCommand.mSlaveName);
    switch (event.Item.GetID()) {
    case kParameter: mRemembered[slave].second = mCommand.mParameter; break;
    case kCommand:
        mRemembered[slave].first = mCommand.mCommandName;
        // The parameters belong to the command, so they are listed anew, with the present
        // parameter proposed as the selection.
        FillParameters(mCommand.mParameter);
        break;
    case kSlave: {
        // Brings back what was last chosen for this slave: going from A to B and back to A
        // restores A's command and parameter. Both fields are set before the lists are filled,
        // because ParameterLines reads the command from mCommand.
        const auto remembered = mRemembered[slave];
        mCommand.mCommandName = remembered.first;
        mCommand.mParameter = remembered.second;
        if (ZNTPopUpList* list = GetPopUpList(kCommand))
            list->SetLines(mPluginMap.GetCommands(mCommand.mSlaveName), &mCommand.mCommandName);
        FillParameters(mCommand.mParameter);
        break;
    }
    default: break;
    }
}

void CBPSelPluginDialog::UpdateEnabling() {
    ZNTDialog::UpdateEnabling();
    for (int32_t item : {kSlave, kCommand, kParameter})
        if (ZNTPopUpList* list = GetPopUpList(item))
            list->Enable(list->Count() > 0);
    if (mIfMode) {
        ZNTPopUpList* connective = GetPopUpList(kConnective);
        const bool second = connective && connective->GetFirstSelected() != 0;
        for (int32_t item : {kOperator2, kValue2})
            if (ZNTCoreControl* c = FindControl(item))
                c->Enable(second);
    }
}

// Accepts the input in every case. The operator and connective lists have no bound field, so their
// positions are read here.
bool CBPSelPluginDialog::CanOK() {
    StoreValues();
    if (mIfMode) {
        std::pair<int32_t, int32_t*> lines[] = {
            {kOperator1, &mCommand.mOperator1}, {kConnective, &mCommand.mConnective}, {kOperator2, &mCommand.mOperator2}};
        for (auto [item, field] : lines)
            if (ZNTPopUpList* list = GetPopUpList(item))
                *field = list->GetFirstSelected();
        mCommand.mValue1 = conditionValue(mValue1Text);
        mCommand.mValue2 = conditionValue(mValue2Text);
    }
    return true;
}

// A slave that the map does not know keeps the HFT name the line came with.
BPCommand CBPSelPluginDialog::GetCommand() const {
    BPCommand out = mCommand;
    if (const BatchProtocol::SlaveIdentity* identity = mPluginMap.FindSlave(mCommand.mSlaveName))
        out.mSlaveHFTName.assign(identity->hftName, BatchProtocol::slotLength(identity->hftName, BatchProtocol::kTextSlot));
    return out;
}
