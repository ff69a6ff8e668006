/*
 * Evaluates the conditions that decide whether a dialog item is enabled. A plain id asks the
 * dialog for its control and returns that control's state; a list runs through its terms from left
 * to right with one accumulator. The operators build new lists from copies, so their operands stay
 * unchanged.
 */
#include "ZNTControlID.h"

#include "ZNTControl.h"
#include "ZNTDialog.h"
#include "ZNTEvent.h"

ZNTControlID::ZNTControlID(const ZNTEvent& event) : mID(event.Item.GetID()) {}
ZNTControlID::ZNTControlID(const ZNTCoreControl& control) : mID(control.mID.GetID()) {}

ZNTControlID* ZNTControlID::Clone() const { return new ZNTControlID(*this); }

bool ZNTControlID::Evaluate(ZNTDialog& dialog) const {
    // GetControl answers an unknown id with a report and the first registered control, so null
    // means the dialog has no controls.
    ZNTCoreControl* control = dialog.GetControl(*this);
    return control != nullptr && control->GetState();
}

ZNTControlIDList::ZNTControlIDList(ZNTControlID id) : ZNTControlID(0) {
    Term t;
    t.hasID = true;
    t.id = ZNTControlID(id.GetID());
    t.op = First;
    mTerms.push_back(std::move(t));
}

ZNTControlIDList::ZNTControlIDList(const ZNTControlIDList& other) : ZNTControlID(other) { *this = other; }

ZNTControlIDList& ZNTControlIDList::operator=(const ZNTControlIDList& other) {
    if (this == &other)
        return *this;
    // Terms own their sub-lists through unique_ptr, so they are copied one by one, recursing
    // through the copy constructor.
    std::vector<Term> terms;
    for (const Term& t : other.mTerms) {
        Term c;
        c.hasID = t.hasID;
        c.id = t.id;
        c.op = t.op;
        if (t.sub)
            c.sub = std::make_unique<ZNTControlIDList>(*t.sub);
        terms.push_back(std::move(c));
    }
    mTerms = std::move(terms);
    mID = other.mID;
    return *this;
}

ZNTControlID* ZNTControlIDList::Clone() const { return new ZNTControlIDList(*this); }

bool ZNTControlIDList::Evaluate(ZNTDialog& dialog) const {
    bool acc = false;
    bool first = true;
    for (const Term& t : mTerms) {
        if (t.op == Not) {
            // Not has no operand and flips the result so far: for !(a && b) with a on and b off,
            // acc goes true, false, true.
            acc = !acc;
            first = false;
            continue;
        }
        bool value = false;
        if (t.hasID)
            value = t.id.Evaluate(dialog);
        if (t.sub)
            value = t.sub->Evaluate(dialog);
        if (first)
            acc = value;
        else if (t.op == And)
            acc = acc && value;
        first = false;
    }
    return acc;
}

ZNTControlIDList operator!(const ZNTControlIDList& a) {
    ZNTControlIDList r(a);
    ZNTControlIDList::Term t;
    t.op = ZNTControlIDList::Not;
    r.mTerms.push_back(std::move(t));
    return r;
}

ZNTControlIDList operator&&(const ZNTControlIDList& a, const ZNTControlIDList& b) {
    ZNTControlIDList r(a);
    ZNTControlIDList::Term t;
    t.op = ZNTControlIDList::And;
    // Nesting b keeps its Not terms to itself; appended flat, the Not in a && !b would flip the
    // whole result.
    t.sub = std::make_unique<ZNTControlIDList>(b);
    r.mTerms.push_back(std::move(t));
    return r;
}
