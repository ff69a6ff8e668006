/*
 * Walks a range of pages of an open document and saves the document under a new path. setPageRange
 * makes the iterator build the whole page tree at once from the Kids arrays; currentPage then
 * finds a page by its zero-based index, using the leaf counts gathered during the build. Saving
 * turns the option bits into one of two host records and attaches a progress monitor that forwards
 * to the caller's procedures. The handler keeps only the CosDoc, gets the PDDoc from it when
 * needed, and closes the document only if it owns it.
 */
#include "PDFEngine/PDFDocumentHandler.h"

#include "PDFEngine/PDFEngineError.h"
#include "PDFEngine/PDFEngineHostAccess.h"

#include <cstring>

namespace {

constexpr uint32_t c_BadPagesNode = 0x2001000e;

// Zero marks an atom not yet looked up, so the host is asked for each name once and the static of
// the caller keeps the answer.
ASAtom atomOnce(ASAtom& atom, const char* name) {
    if (atom == 0)
        atom = ASAtomFromString(name);
    return atom;
}

ASAtom kidsAtom() {
    static ASAtom atom = 0;
    return atomOnce(atom, "Kids");
}
ASAtom countAtom() {
    static ASAtom atom = 0;
    return atomOnce(atom, "Count");
}
ASAtom pagesAtom() {
    static ASAtom atom = 0;
    return atomOnce(atom, "Pages");
}

bool isDictionary(CosObj obj) { return CosObjGetType(obj) == 6; }

CosObj nullObj() { return CosNewNull(); }

// ---- Progress monitor handed to every save

struct CMonitorClient {
    double first;
    double second;
    CPDFProgressProc duration;
    CPDFProgressProc value;
    void* userData;
};

void monBegin(void*) {}
void monEnd(void*) {}
// Durations are passed on only while first is 0.0, the value coreSave sets. Both procedures are
// optional, hence the null checks here and in monSetValue.
void monSetDuration(ASInt32 duration, void* data) {
    const auto* client = static_cast<const CMonitorClient*>(data);
    if (client && client->duration && client->first == 0.0)
        client->duration(duration, client->userData);
}
void monSetValue(ASInt32 value, void* data) {
    const auto* client = static_cast<const CMonitorClient*>(data);
    if (client && client->value)
        client->value(value, client->userData);
}
ASInt32 monGetDuration(void*) { return 1000; }
ASInt32 monGetValue(void*) { return 1; }
void monSetText(ASText, void*) {}

// A GMEM_FIXED block for the length of one save.
class CFixedBlock {
public:
    // coreSave hands handle() to the host and fills the same memory through get(), which is null
    // when the allocation failed. The block has to live until the save call has returned.
    explicit CFixedBlock(size_t bytes) : m_Handle(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, bytes)) {}
    ~CFixedBlock() {
        if (m_Handle)
            GlobalFree(m_Handle);
    }
    CFixedBlock(const CFixedBlock&) = delete;
    CFixedBlock& operator=(const CFixedBlock&) = delete;
    void* get() const { return m_Handle ? GlobalLock(m_Handle) : nullptr; }
    ASUns32 handle() const { return static_cast<ASUns32>(m_Handle); }

private:
    HGLOBAL m_Handle;
};

// Fills the monitor record with callbacks and destroys them again at the end. It keeps a reference
// to the record and reads it in the destructor, so the record must outlive it; coreSave declares
// it after monitorBlock, so it is destroyed first.
class CMonitorCallbacks {
public:
    CMonitorCallbacks(ASProgressMonitorRec& rec) : m_Rec(rec) {
        rec.size = sizeof(ASProgressMonitorRec);
        rec.beginOperation = ASCallbackCreateProto(&monBegin);
        rec.endOperation = ASCallbackCreateProto(&monEnd);
        rec.setDuration = ASCallbackCreateProto(&monSetDuration);
        rec.setCurrValue = ASCallbackCreateProto(&monSetValue);
        rec.getDuration = ASCallbackCreateProto(&monGetDuration);
        rec.getCurrValue = ASCallbackCreateProto(&monGetValue);
        rec.setText = ASCallbackCreateProto(&monSetText);
    }
    ~CMonitorCallbacks() {
        for (ASCallback cb : {m_Rec.beginOperation, m_Rec.endOperation, m_Rec.setDuration, m_Rec.setCurrValue,
                              m_Rec.getDuration, m_Rec.getCurrValue, m_Rec.setText})
            if (cb)
                ASCallbackDestroy(cb);
    }
    CMonitorCallbacks(const CMonitorCallbacks&) = delete;
    CMonitorCallbacks& operator=(const CMonitorCallbacks&) = delete;

private:
    ASProgressMonitorRec& m_Rec;
};

} // namespace

// ---- Page tree

CPDFPages::CPDFPages(CosObj dict, CPDFPages* parent) : CPDFCosLayerObj(dict), m_Parent(parent) {
    PDF_ENGINE_CHECK(isDictionary(dict), c_BadPagesNode, "CPDFPages::CPDFPages");
    countAtom();
    int depth = 0;
    // Only ancestors are compared, so a node that appears twice in separate branches is not a
    // cycle and is simply built twice. depth is the number of ancestors, 0 for the root, so at
    // most c_MaxPageTreeDepth nodes lie on one path.
    for (const CPDFPages* p = parent; p; p = p->m_Parent) {
        ++depth;
        // A node met again on its own path is a Kids cycle.
        PDF_ENGINE_CHECK(!CosObjEqual(p->m_CosObj, dict), c_BadPagesNode, "CPDFPages::CPDFPages");
    }
    PDF_ENGINE_CHECK(depth < c_MaxPageTreeDepth, c_BadPagesNode, "CPDFPages::CPDFPages");
    // C++ does not run the destructor of an object whose constructor throws, so the kids built so
    // far have to be deleted here. The exception then passes through each parent, which does the
    // same.
    try {
        readKids(depth);
    } catch (...) {
        for (CPDFCosLayerObj* kid : m_Kids)
            delete kid;
        throw;
    }
}

CPDFPages::~CPDFPages() {
    for (CPDFCosLayerObj* kid : m_Kids)
        delete kid;
}

void CPDFPages::readKids(int) {
    const CosObj kids = CosDictGet(m_CosObj, kidsAtom());
    // Without a Kids array the node stays empty with a count of 0.
    if (CosObjGetType(kids) != 7)
        return;
    const ASInt32 n = CosArrayLength(kids);
    // With room for all n kids reserved, push_back does not reallocate, so it cannot throw between
    // creating a kid and storing it.
    m_Kids.reserve(n > 0 ? static_cast<size_t>(n) : 0);
    for (ASInt32 i = 0; i < n; ++i) {
        const CosObj kid = CosArrayGet(kids, i);
        // The presence of Kids alone decides that a kid is an intermediate node. Everything else,
        // even an entry that is no dictionary, becomes a leaf and takes up a page index.
        if (isDictionary(kid) && CosDictKnown(kid, kidsAtom())) {
            // The constructor reads the kid's whole subtree before it returns, so its m_Count is
            // final when it is added below.
            auto* node = new CPDFPages(kid, this);
            m_Kids.push_back(node);
            m_Count += node->m_Count;
        } else {
            m_Kids.push_back(new CPDFCosLayerObj(kid));
            ++m_Count;
        }
    }
}

CosObj CPDFPages::lookup(int32_t index) const {
    if (index < 0 || index >= m_Count)
        return nullObj();
    // Skips whole subtrees by their counts. With a leaf, a node of 3 pages and another leaf, index
    // 3 becomes 2 after the first leaf, and 2 < 3 sends it into the node as its third page; index
    // 4 becomes 3, then 0, and hits the last leaf.
    for (const CPDFCosLayerObj* kid : m_Kids) {
        if (kid->GetKind() == 0) {
            if (index == 0)
                return kid->getCosObj();
            --index;
        } else {
            const auto* node = static_cast<const CPDFPages*>(kid);
            if (index < node->m_Count)
                return node->lookup(index);
            index -= node->m_Count;
        }
    }
    return nullObj();
}

CPDFPageIterator::CPDFPageIterator() { pagesAtom(); }

CPDFPageIterator::~CPDFPageIterator() { clear(); }

void CPDFPageIterator::clear() {
    delete m_Root;
    m_Root = nullptr;
    m_Current = -1;
    m_Last = c_ToLastPage;
}

int32_t CPDFPageIterator::init(CosDoc cosDoc, int32_t first, int32_t last) {
    // Clearing first means that if building the new tree throws, the iterator is left empty rather
    // than holding the old tree.
    clear();
    const CosObj root = CosDocGetRoot(cosDoc);
    m_Root = new CPDFPages(CosDictGet(root, pagesAtom()), nullptr);
    // A first page beyond the end is cut to the page count, for which lookup answers the null
    // object. A negative last means up to the end, and a last below first is raised to it: 2 and 1
    // give the single page 2.
    m_Current = first < m_Root->getCount() ? first : m_Root->getCount();
    m_Last = last < 0 ? c_ToLastPage : (first > last ? first : last);
    return m_Current;
}

void CPDFPageIterator::next() {
    // Stops one past m_Last. As c_ToLastPage is one below the largest int32_t, an open range
    // cannot overflow here. The page count is not tested; beyond it currentPage answers the null
    // object, which ends the walk.
    if (m_Root && m_Current <= m_Last)
        ++m_Current;
}

CosObj CPDFPageIterator::currentPage() const {
    if (m_Root && m_Current >= 0 && m_Current <= m_Last)
        return m_Root->lookup(m_Current);
    return nullObj();
}

// ---- Document handler

CPDFDocumentHandler::CPDFDocumentHandler() = default;

CPDFDocumentHandler::~CPDFDocumentHandler() {
    try {
        close();
    } catch (...) {
        // A host refusal to close cannot leave a destructor.
    }
}

void CPDFDocumentHandler::setDocument(PDDoc pddoc, bool owns) {
    const CosDoc cosDoc = PDDocGetCosDoc(pddoc);
    // Setting the document already held changes only the ownership; closing it here would close
    // the very document being set.
    if (cosDoc != m_CosDoc)
        close();
    m_CosDoc = cosDoc;
    m_OwnsDocument = owns;
}

int CPDFDocumentHandler::setPageRange(int32_t first, int32_t last) {
    if (m_CosDoc == 0)
        return c_NoDocument;
    int result = c_Ok;
    DURING
        m_Iterator.init(m_CosDoc, first, last);
        // Only the first page of the range is examined. If it is no dictionary, the page count
        // tells an empty document from a bad index or entry.
        if (!isDictionary(m_Iterator.currentPage()))
            result = m_Iterator.pageCount() < 1 ? c_NoPages : c_NotAPage;
    HANDLER
        result = c_NotAPage;
    END_HANDLER
    return result;
}

int CPDFDocumentHandler::saveAs(const std::wstring& path, uint32_t flags, CPDFProgressProc durationCallback,
                                CPDFProgressProc valueCallback, void* userData) {
    const ASFileSys fileSys = PDFEngine::getDefaultFileSys();
    // The holder owns the path name until coreSave has returned, whatever the result.
    PDFEngine::CPathNameHolder holder{fileSys, PDFEngine::createAcrobatPathName(fileSys, path)};
    return coreSave(holder.path, flags, durationCallback, valueCallback, userData);
}

int CPDFDocumentHandler::coreSave(ASPathName path, uint32_t flags, CPDFProgressProc durationCallback,
                                  CPDFProgressProc valueCallback, void* userData) {
    m_LastSaveError.clear();
    int result = c_Ok;
    DURING
        CFixedBlock monitorBlock(sizeof(ASProgressMonitorRec));
        CFixedBlock clientBlock(sizeof(CMonitorClient));
        auto* monitor = static_cast<ASProgressMonitorRec*>(monitorBlock.get());
        auto* client = static_cast<CMonitorClient*>(clientBlock.get());
        // Raised inside DURING, so running out of memory ends in the HANDLER below like a host
        // error, as c_SaveFailed with a text.
        if (!monitor || !client)
            ASRaise(hostErrNoMemory);
        *client = CMonitorClient{0.0, 0.0, durationCallback, valueCallback, userData};
        CMonitorCallbacks callbacks(*monitor);
        const PDDoc pddoc = PDDocFromCosDoc(m_CosDoc);
        // The short copy takes precedence: on this branch the other option bits have no effect.
        if (flags & c_SaveCopyShort) {
            PDDocSaveShortRec rec;
            std::memset(&rec, 0, sizeof rec);
            rec.size = sizeof rec;
            rec.newPath = path;
            rec.fileSys = PDFEngine::getDefaultFileSys();
            rec.mon = monitorBlock.handle();
            rec.monClientData = clientBlock.handle();
            rec.value28 = 1;
            PDDocSaveCopy(pddoc, &rec);
        } else {
            PDDocSaveParamsRec rec;
            std::memset(&rec, 0, sizeof rec);
            rec.size = sizeof rec;
            // Only these four bits go to the host as they are; the version and second-word options
            // are translated below.
            rec.saveFlags = flags & (c_SaveFull | c_SaveIncremental | c_SaveGarbage | c_SaveLinearized);
            rec.newPath = path;
            rec.mon = monitorBlock.handle();
            rec.monClientData = clientBlock.handle();
            static const struct {
                uint32_t option;
                ASInt16 minor;
            } versions[] = {{c_Version17, 7}, {c_Version16, 6}, {c_Version15, 5},
                            {c_Version14, 4}, {c_Version13, 3}, {c_Version12, 2}};
            // The table runs from the highest version down and the first match wins, so
            // c_Version17 with c_Version14 gives 1.7. With no version option, major and minor stay
            // 0 from the memset.
            for (const auto& v : versions)
                if (flags & v.option) {
                    rec.major = 1;
                    rec.minor = v.minor;
                    break;
                }
            if (flags & c_SecondWord20)
                rec.saveFlags2 |= 0x20;
            // These three exclude one another, in this order of precedence, while 0x20 above can
            // join any of them.
            if (flags & c_SecondWord1)
                rec.saveFlags2 |= 1;
            else if (flags & c_SecondWord2)
                rec.saveFlags2 |= 2;
            else if (flags & c_SecondWord4)
                rec.saveFlags2 |= 4;
            PDDocSaveWithParams(pddoc, &rec);
        }
    HANDLER
        char text[256] = {0};
        ASGetErrorString(ERRORCODE, text, sizeof text);
        // Guarantees a terminated string even if the host fills the whole buffer.
        text[sizeof text - 1] = 0;
        m_LastSaveError = text;
        result = c_SaveFailed;
    END_HANDLER
    return result;
}

void CPDFDocumentHandler::close() {
    const CosDoc held = m_CosDoc;
    const bool owned = m_OwnsDocument;
    // The members are reset before the host is called, so if closing raises an error, a later
    // close or the destructor does not try the same document again.
    m_CosDoc = 0;
    m_OwnsDocument = true;
    if (held != 0 && owned) {
        // Changes not yet saved are given up: the document is marked as unmodified before it is
        // closed.
        CosDocSetDirty(held, false);
        PDDocClose(PDDocFromCosDoc(held));
    }
}
