#pragma once
// The PDF engine's hold on one open document: a walk over a range of pages
// through its own model of the page tree, and saving under a new path.
#include "PIHeaders.h"

#include <cstdint>
#include <string>
#include <vector>

// A node of the page tree: a page leaf (kind 0) or a Pages node (kind 1).
class CPDFCosLayerObj {
public:
    explicit CPDFCosLayerObj(CosObj cosObj) : m_CosObj(cosObj) {}
    virtual ~CPDFCosLayerObj() = default;
    CPDFCosLayerObj(const CPDFCosLayerObj&) = delete;
    CPDFCosLayerObj& operator=(const CPDFCosLayerObj&) = delete;

    virtual int GetKind() const { return 0; }
    CosObj getCosObj() const { return m_CosObj; }

protected:
    CosObj m_CosObj;
};

// An intermediate node. Its kids are read when the node is built, and its
// count is the number of leaves really found under it: a /Count that lies
// neither skips nor invents pages. A Kids cycle or a tree deeper than
// c_MaxPageTreeDepth fails the check 0x2001000e.
class CPDFPages : public CPDFCosLayerObj {
public:
    static constexpr int c_MaxPageTreeDepth = 64;

    CPDFPages(CosObj dict, CPDFPages* parent);
    ~CPDFPages() override;

    int GetKind() const override { return 1; }
    const std::vector<CPDFCosLayerObj*>& getKids() const { return m_Kids; }
    // The page's Cos object, or the null object when index is outside the node.
    CosObj lookup(int32_t index) const;
    int32_t getCount() const { return m_Count; }
    CPDFPages* getParent() const { return m_Parent; }

private:
    void readKids(int depth);

    CPDFPages* m_Parent;
    std::vector<CPDFCosLayerObj*> m_Kids;
    int32_t m_Count = 0;
};

class CPDFPageIterator {
public:
    static constexpr int32_t c_ToLastPage = 0x7ffffffe;

    CPDFPageIterator();
    ~CPDFPageIterator();
    CPDFPageIterator(const CPDFPageIterator&) = delete;
    CPDFPageIterator& operator=(const CPDFPageIterator&) = delete;

    int32_t init(CosDoc cosDoc, int32_t first, int32_t last);
    void next();
    CosObj currentPage() const;
    int32_t pageCount() const { return m_Root ? m_Root->getCount() : -1; }
    int32_t currentIndex() const { return m_Current; }
    int32_t lastIndex() const { return m_Last; }
    void clear();

private:
    CPDFPages* m_Root = nullptr;
    int32_t m_Current = -1;
    int32_t m_Last = c_ToLastPage;
};

// Called with (value, user data) while a save runs.
typedef void (*CPDFProgressProc)(ASInt32 value, void* userData);

class CPDFDocumentHandler {
public:
    // Save options of saveAs.
    enum : uint32_t {
        c_SaveFull = 0x1,
        c_SaveCopyShort = 0x2,
        c_SaveIncremental = 0x4,
        c_SaveGarbage = 0x10,
        c_SaveLinearized = 0x20,
        c_Version12 = 0x100,
        c_Version13 = 0x200,
        c_Version14 = 0x400,
        c_Version15 = 0x800,
        c_Version16 = 0x1000,
        c_Version17 = 0x2000,
        c_SecondWord20 = 0x4000,
        c_SecondWord1 = 0x8000,
        c_SecondWord2 = 0x10000,
        c_SecondWord4 = 0x20000,
    };
    // Answers of setPageRange and saveAs.
    enum : int { c_Ok = 0, c_NoDocument = 2, c_SaveFailed = 6, c_NotAPage = 7, c_NoPages = 8 };

    CPDFDocumentHandler();
    ~CPDFDocumentHandler();
    CPDFDocumentHandler(const CPDFDocumentHandler&) = delete;
    CPDFDocumentHandler& operator=(const CPDFDocumentHandler&) = delete;

    void setDocument(PDDoc pddoc, bool owns);
    int setPageRange(int32_t first, int32_t last);
    CosObj currentPage() const { return m_Iterator.currentPage(); }
    void nextPage() { m_Iterator.next(); }
    int saveAs(const std::wstring& path, uint32_t flags, CPDFProgressProc durationCallback = nullptr,
               CPDFProgressProc valueCallback = nullptr, void* userData = nullptr);
    void close();

    CosDoc getCosDoc() const { return m_CosDoc; }
    const CPDFPageIterator& getIterator() const { return m_Iterator; }
    // The host's text of the last failed save (empty after a good one).
    const std::string& getLastSaveError() const { return m_LastSaveError; }

private:
    int coreSave(ASPathName path, uint32_t flags, CPDFProgressProc durationCallback, CPDFProgressProc valueCallback,
                 void* userData);

    CosDoc m_CosDoc = 0;
    CPDFPageIterator m_Iterator;
    bool m_OwnsDocument = true;
    std::string m_LastSaveError;
};
