#pragma once
// A document view of the viewer as the application lists it, made by the
// current document factory (a plug-in may install its own factory, and so
// its own document class).
#include <cstdint>
#include <string>

#include "HostTypes.h"
#include "ZNTFileSpec.h"

class ZNTDocument {
public:
    ZNTDocument() = default;
    virtual ~ZNTDocument() = default;

    virtual ZNTDocument* NewDocument() const;
    virtual HWND& GetWindowHandle() { return mWindow; }
    virtual std::string GetName() const { return mName; }
    virtual ZNTFileSpec GetFileSpec() const { return mFileSpec; }
    virtual int32_t GetClientValue() const { return mClientValue; }
    virtual void SetWindowHandle(const HWND& window) { mWindow = window; }
    virtual void SetName(const std::string& name) { mName = name; }
    virtual void SetFileSpec(const ZNTFileSpec& spec) { mFileSpec = spec; }
    virtual void SetClientValue(int32_t value) { mClientValue = value; }
    virtual AVDoc GetAVDoc() const { return mAVDoc; }
    virtual void SetAVDoc(AVDoc doc) { mAVDoc = doc; }

private:
    AVDoc mAVDoc = 0;
    int32_t mClientValue = 0;
    std::string mName;
    ZNTFileSpec mFileSpec;
    HWND mWindow{};
};

class ZNTDocFactory {
public:
    virtual ~ZNTDocFactory() = default;
    // A new, empty document, or null when memory is short.
    virtual ZNTDocument* Create();
};

// The current factory: the library's own from load on (null when it could
// not be made); it lives until the process ends.
extern ZNTDocFactory* gZNTDocFactory;
