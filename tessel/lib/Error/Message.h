#pragma once
// Message texts with named "@(name)" parameters, loaded lazily by number
// from a loader and substituted on first use.
#include <cstdint>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

namespace Error {

class CException;

// One parameter value, held as narrow text.
class CParameter {
public:
    CParameter() = default;
    explicit CParameter(std::string text) : text_(std::move(text)) {}
    CParameter(const CParameter&) = default;
    CParameter& operator=(const CParameter&) = default;
    virtual ~CParameter();

    virtual void write(std::ostream& os, bool brief) const;
    virtual CParameter* clone() const;
    virtual void resolve(bool brief) const;

    std::string getText(bool brief) const;

protected:
    // Resolution fills the text on first use, also of a const object.
    mutable std::string text_;
};

std::ostream& operator<<(std::ostream& os, const CParameter& p);

namespace Detail {
// A parameter object shared by every copy of a list; the count is a plain
// integer: the library runs on one thread.
class CSharedParameter {
public:
    explicit CSharedParameter(CParameter* p);
    CSharedParameter(const CSharedParameter& o);
    CSharedParameter& operator=(const CSharedParameter& o);
    ~CSharedParameter();
    const CParameter& operator*() const { return *p_; }
    const CParameter* operator->() const { return p_; }
    const CParameter* get() const { return p_; }

private:
    void release();
    CParameter* p_;
    unsigned* count_;
};
} // namespace Detail

// The message's text, briefly resolved at once, as a plain parameter.
struct CFlattened {
    const CParameter& message;
};
inline CFlattened flatten(const CParameter& m) {
    return CFlattened{m};
}

// How a value becomes a parameter object (found by argument-dependent
// lookup, so other components add their own types).
CParameter* toParameter(const std::string& text);
CParameter* toParameter(const char* text);
CParameter* toParameter(const CParameter& p);
CParameter* toParameter(const CFlattened& f);
CParameter* toParameter(const CException& e);
template <class T, class = std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>>
CParameter* toParameter(T value) {
    return new CParameter(std::to_string(value));
}

// Named parameters ordered by name, each name at most once.
class CParameterList {
public:
    struct Entry {
        std::string name;
        Detail::CSharedParameter param;
        bool used;
    };

    CParameterList() = default;
    template <class T>
    CParameterList(const std::string& name, const T& value) {
        (*this)(name, value);
    }
    // Adds a pair; a name already present is dropped.
    template <class T>
    CParameterList& operator()(const std::string& name, const T& value) {
        add(name, toParameter(value));
        return *this;
    }
    // Takes ownership of p; false (and p deleted) when the name is present.
    bool add(const std::string& name, CParameter* p);
    // Adds every entry of o whose name is new; false when any was dropped.
    bool join(const CParameterList& o);

    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    std::vector<Entry>::iterator begin() { return entries_.begin(); }
    std::vector<Entry>::iterator end() { return entries_.end(); }
    std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    std::vector<Entry>::const_iterator end() const { return entries_.end(); }
    std::vector<Entry>::iterator find(const std::string& name);
    std::vector<Entry>::const_iterator find(const std::string& name) const;
    std::vector<Entry>::iterator erase(std::vector<Entry>::iterator it) { return entries_.erase(it); }
    void clear() { entries_.clear(); }

private:
    std::vector<Entry> entries_;
};

class CMessage : public CParameter {
public:
    class CLoader {
    public:
        virtual ~CLoader();
        virtual std::string doLoad(std::uint32_t msgId) const = 0;
        virtual std::string getUnknownText(std::uint32_t msgId) const;
    };

    CMessage(std::uint32_t msgId, const CLoader& loader);
    CMessage(std::uint32_t msgId, const CParameterList& params, const CLoader& loader);
    explicit CMessage(const std::string& literal);
    CMessage(const CMessage& o) = default;
    CMessage(const CMessage& o, const CParameterList& more);
    CMessage& operator=(const CMessage&) = default;
    ~CMessage() override;

    CParameter* clone() const override;
    void resolve(bool brief) const override;

    template <class T>
    bool addParameter(const std::string& name, const T& value) {
        return params_.add(name, toParameter(value));
    }
    bool addParameters(const CParameterList& params) { return params_.join(params); }

    std::uint32_t getMessageId() const { return msgId_; }
    const CParameterList& getParameters() const { return params_; }
    const CLoader& getLoader() const { return *loader_; }

    static const CLoader& getDefaultLoader();
    static std::string loadText(const CLoader& loader, std::uint32_t msgId);

    // The scanning steps, exposed for their own tests.
    static std::size_t findPlaceholder(std::string& text, std::size_t pos);
    static std::size_t findClosingParenthesis(const std::string& text, std::size_t open);
    static void substitute(std::string& text, CParameterList& work);
    static void appendUnusedParameters(std::string& text, CParameterList& work);

private:
    const CLoader* loader_;
    mutable std::uint32_t msgId_;
    mutable CParameterList params_;
};

// The calling thread's last Windows error, described when first written.
class COSErrMessage : public CMessage {
public:
    class COSMessageLoader : public CMessage::CLoader {
    public:
        std::string doLoad(std::uint32_t code) const override;
        static const COSMessageLoader& instance();
    };

    COSErrMessage();
    CParameter* clone() const override;
};

} // namespace Error
