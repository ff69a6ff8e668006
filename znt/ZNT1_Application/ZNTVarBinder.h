#pragma once
// Value binders: the dialog layer's only way to the caller's variables. A
// binder converts between its variable and the text or number a control
// shows; the dialog keeps its own copy (Clone) and writes back only on OK.
#include <windows.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "ZNTFileSpec.h"

// Whether `text` is a decimal integer (first character optionally a sign)
// whose value lies within the bounds that are switched on. A number outside
// the 32-bit range is refused, never wrapped; a lone sign is 0.
bool ZNTIsLongText(const std::string& text, bool hasMin, bool hasMax, LONG min, LONG max);

class ZNTVarBinder {
public:
    enum : uint8_t { kEmpty = 1, kHasMin = 2, kHasMax = 4 };

    ZNTVarBinder();
    ZNTVarBinder(const ZNTVarBinder& other);
    ZNTVarBinder& operator=(const ZNTVarBinder&) = delete;
    virtual ~ZNTVarBinder();

    virtual ZNTVarBinder* Clone() const = 0;
    virtual void SetMin(const std::string& text);
    virtual void SetMax(const std::string& text);
    virtual void AddAllowedValue(const std::string& text);
    virtual bool HasAllowedValues() const;
    virtual std::string GetMinText() const;
    virtual std::string GetMaxText() const;
    virtual bool IsValid(const std::string& text) const;
    virtual bool IsAllowedValue(const std::string& text) const;
    virtual std::string GetTypeName() const;
    virtual int32_t GetTypeCode() const;
    virtual std::string GetExample() const;
    virtual std::string GetDefaultExample() const;
    virtual void SetLong(LONG value) = 0;
    virtual void SetText(const std::string& text) = 0;
    virtual LONG GetLong() const = 0;
    virtual std::string GetText() const = 0;

    bool IsEmpty() const { return (mFlags & kEmpty) != 0; }
    void SetEmpty(bool empty) { mFlags = empty ? (mFlags | kEmpty) : (mFlags & ~kEmpty); }
    const std::string& GetClassName() const { return mClassName; }

    std::string mClassName;
    uint8_t mFlags = 0;
    std::vector<std::string> mAllowedValues;
};

class ZNTStringBind : public ZNTVarBinder {
public:
    explicit ZNTStringBind(std::string* variable);
    ZNTStringBind(const ZNTStringBind& other) = default;
    ~ZNTStringBind() override;

    ZNTVarBinder* Clone() const override;
    void SetMin(const std::string& text) override;
    void SetMax(const std::string& text) override;
    std::string GetMinText() const override;
    std::string GetMaxText() const override;
    bool IsValid(const std::string& text) const override;
    int32_t GetTypeCode() const override { return 6; }
    std::string GetDefaultExample() const override { return "errare humanum est"; }
    void SetLong(LONG value) override;
    void SetText(const std::string& text) override;
    LONG GetLong() const override;
    std::string GetText() const override;

private:
    std::string* mVariable;
    std::string mMin, mMax;
};

// An integer variable of the platform's 32-bit width (LONG, or DWORD for
// flag words): the dialogs bind int32 and uint32 record fields.
template <class T> class ZNTIntBind : public ZNTVarBinder {
    static_assert(sizeof(T) == 4 && std::is_integral_v<T>, "binders write exactly a 32-bit field");

public:
    explicit ZNTIntBind(T* variable);
    ZNTIntBind(const ZNTIntBind& other) = default;

    ZNTVarBinder* Clone() const override { return new ZNTIntBind(*this); }
    void SetMin(const std::string& text) override;
    void SetMax(const std::string& text) override;
    std::string GetMinText() const override;
    std::string GetMaxText() const override;
    bool IsValid(const std::string& text) const override;
    int32_t GetTypeCode() const override { return 4; }
    std::string GetDefaultExample() const override { return "42"; }
    void SetLong(LONG value) override { *mVariable = static_cast<T>(value); }
    void SetText(const std::string& text) override;
    LONG GetLong() const override { return static_cast<LONG>(*mVariable); }
    std::string GetText() const override;

private:
    T* mVariable;
    LONG mMin = 0, mMax = 0;
};

// One bit (0 to 31) of a 32-bit variable.
template <class T> class ZNTBitBind : public ZNTVarBinder {
    static_assert(sizeof(T) == 4 && std::is_integral_v<T>, "binders write exactly a 32-bit field");

public:
    ZNTBitBind(T* variable, LONG bit);
    ZNTBitBind(const ZNTBitBind& other) = default;

    ZNTVarBinder* Clone() const override { return new ZNTBitBind(*this); }
    void SetLong(LONG value) override;
    void SetText(const std::string& text) override;
    LONG GetLong() const override;
    std::string GetText() const override;

private:
    bool HasBit() const { return mBit >= 0 && mBit < 32; }
    T* mVariable;
    LONG mBit;
};

// A file specification shown as its path; it has no integer form.
class ZNTFileSpecBind : public ZNTVarBinder {
public:
    explicit ZNTFileSpecBind(ZNTFileSpec* variable);
    ZNTFileSpecBind(const ZNTFileSpecBind& other) = default;

    ZNTVarBinder* Clone() const override { return new ZNTFileSpecBind(*this); }
    void SetLong(LONG value) override;
    void SetText(const std::string& text) override;
    LONG GetLong() const override;
    std::string GetText() const override;

private:
    ZNTFileSpec* mVariable;
};

extern template class ZNTIntBind<LONG>;
extern template class ZNTIntBind<DWORD>;
extern template class ZNTBitBind<LONG>;
extern template class ZNTBitBind<DWORD>;
