#pragma once
// The value naming a dialog item, which is also the simplest enabling
// condition (the item's control is on); ZNTControlIDList builds larger
// conditions with conjunction and negation.
#include <cstdint>
#include <memory>
#include <vector>

struct ZNTEvent;
class ZNTCoreControl;
class ZNTDialog;

class ZNTControlID {
public:
    ZNTControlID(int32_t id = 0) : mID(id) {}
    ZNTControlID(const ZNTEvent& event);
    ZNTControlID(const ZNTCoreControl& control);
    ZNTControlID(const ZNTControlID&) = default;
    ZNTControlID& operator=(const ZNTControlID&) = default;
    virtual ~ZNTControlID() = default;

    virtual ZNTControlID* Clone() const;
    // The state of the control registered under this id.
    virtual bool Evaluate(ZNTDialog& dialog) const;

    int32_t GetID() const { return mID; }

    friend bool operator==(const ZNTControlID& a, const ZNTControlID& b) { return a.mID == b.mID; }
    friend bool operator!=(const ZNTControlID& a, const ZNTControlID& b) { return a.mID != b.mID; }
    friend bool operator<(const ZNTControlID& a, const ZNTControlID& b) { return a.mID < b.mID; }

protected:
    int32_t mID;
};

class ZNTControlIDList : public ZNTControlID {
public:
    enum Op : int32_t { And = 1, Not = 2, First = 3 };
    struct Term {
        bool hasID = false;
        ZNTControlID id;
        int32_t op = First;
        std::unique_ptr<ZNTControlIDList> sub; // right operand of an and-term
    };

    ZNTControlIDList() = default; // no terms: evaluates false
    ZNTControlIDList(ZNTControlID id);
    ZNTControlIDList(const ZNTControlIDList& other);
    ZNTControlIDList& operator=(const ZNTControlIDList& other);
    ~ZNTControlIDList() override = default;

    ZNTControlID* Clone() const override;
    bool Evaluate(ZNTDialog& dialog) const override;

    const std::vector<Term>& Terms() const { return mTerms; }

    friend ZNTControlIDList operator!(const ZNTControlIDList& a);
    friend ZNTControlIDList operator&&(const ZNTControlIDList& a, const ZNTControlIDList& b);

private:
    std::vector<Term> mTerms;
};
