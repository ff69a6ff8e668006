// The document handler: the page walk over real and malformed page trees,
// and saving with the option table, progress callbacks and host failures.
#include "PDFEngine/PDFDocumentHandler.h"

#include "CsaTestHost.h"

#include <qpdf/QPDF.hh>

#include <cstring>
#include <iterator>

namespace {

using namespace csatest;

class DocumentHandler : public HostTest {
protected:
    // Looks the tree up anew on each call, so a case sees the nodes it has just put in.
    CosObj pagesNode(PDDoc doc) { return CosDictGet(CosDocGetRoot(PDDocGetCosDoc(doc)), atom("Pages")); }
    CosObj kids(PDDoc doc) { return CosDictGet(pagesNode(doc), atom("Kids")); }

    // Every page the walk hands out, in order.
    std::vector<CosObj> walk(CPDFDocumentHandler& handler) {
        std::vector<CosObj> pages;
        // The null object ends the walk. The guard stops a walk that never gets there, so that a
        // case fails on the number of pages instead of hanging.
        for (int guard = 0; guard < 1000; ++guard) {
            const CosObj page = handler.currentPage();
            if (CosObjGetType(page) == 0)
                break;
            pages.push_back(page);
            handler.nextPage();
        }
        return pages;
    }
};

TEST_F(DocumentHandler, OnePageWalksOnceAndEndsInTheNullObject) {
    CPDFDocumentHandler handler;
    // Without a document the range is refused by a return code, not by an exception.
    EXPECT_EQ(handler.setPageRange(0, -1), CPDFDocumentHandler::c_NoDocument);
    const PDDoc doc = openPdf("one.pdf");
    handler.setDocument(doc, false);
    ASSERT_EQ(handler.setPageRange(0, -1), 0);
    // A last index of -1 means up to the end. It is kept as a very large bound and not as the page
    // count, so it is the null object that tells the caller that the pages are over.
    EXPECT_EQ(handler.getIterator().lastIndex(), 0x7ffffffe);
    EXPECT_TRUE(CosObjEqual(handler.currentPage(), CosArrayGet(kids(doc), 0)));
    handler.nextPage();
    EXPECT_EQ(handler.getIterator().currentIndex(), 1);
    EXPECT_EQ(CosObjGetType(handler.currentPage()), 0);
    // A first index at the count, and a document without pages.
    EXPECT_EQ(handler.setPageRange(1, -1), CPDFDocumentHandler::c_NotAPage);
    EXPECT_EQ(handler.getIterator().currentIndex(), 1);
    // Only Kids is emptied and Count is left as it was. The answer is still that there are no
    // pages, so Count is not what decides.
    CosArrayRemoveNth(kids(doc), 0);
    EXPECT_EQ(handler.setPageRange(0, -1), CPDFDocumentHandler::c_NoPages);
}

// Trees rebuilt through Cos after the open (the host's own open would repair them).
TEST_F(DocumentHandler, EveryRealPageIsVisitedInDocumentOrderWhateverTheTreeClaims) {
    struct Row {
        const char* name;
        std::function<void(CosDoc, CosObj pages, CosObj kids)> mutate;
    };
    // Each change keeps the same five page objects in the same reading order and alters only the
    // nodes around them or the Count values. One expected list therefore serves all the rows.
    const Row rows[] = {
        {"plain", [](CosDoc, CosObj, CosObj) {}},
        {"nested nodes",
         [](CosDoc d, CosObj pages, CosObj k) {
             // [p0 [p1 [p2 p3]] p4]
             CosObj inner = dict(d, {{"Type", name(d, "Pages")}, {"Count", integer(d, 2)},
                                     {"Kids", array(d, {CosArrayGet(k, 2), CosArrayGet(k, 3)})}}, true);
             CosObj middle = dict(d, {{"Type", name(d, "Pages")}, {"Count", integer(d, 3)},
                                      {"Kids", array(d, {CosArrayGet(k, 1), inner})}}, true);
             CosDictPut(pages, atom("Kids"), array(d, {CosArrayGet(k, 0), middle, CosArrayGet(k, 4)}));
         }},
        {"count too small", [](CosDoc d, CosObj pages, CosObj) { CosDictPut(pages, atom("Count"), integer(d, 1)); }},
        {"count too large", [](CosDoc d, CosObj pages, CosObj) { CosDictPut(pages, atom("Count"), integer(d, 99)); }},
        {"inner count lies",
         [](CosDoc d, CosObj pages, CosObj k) {
             // This node has no Type and claims a Count of 0, yet it holds three pages. The walk
             // has to go down because of Kids alone.
             CosObj inner = dict(d, {{"Count", integer(d, 0)},
                                     {"Kids", array(d, {CosArrayGet(k, 1), CosArrayGet(k, 2), CosArrayGet(k, 3)})}},
                                 true);
             CosDictPut(pages, atom("Kids"), array(d, {CosArrayGet(k, 0), inner, CosArrayGet(k, 4)}));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const PDDoc doc = openPdf(std::string(row.name) + ".pdf", 5);
        const CosDoc cos = PDDocGetCosDoc(doc);
        // The pages are noted before the change, because Kids may be a different array afterwards.
        std::vector<CosObj> original;
        for (int i = 0; i < 5; ++i)
            original.push_back(CosArrayGet(kids(doc), i));
        row.mutate(cos, pagesNode(doc), kids(doc));
        CPDFDocumentHandler handler;
        handler.setDocument(doc, false);
        ASSERT_EQ(handler.setPageRange(0, -1), 0);
        // The number comes from the tree itself: the rows that claim 1 or 99 pages still give 5.
        EXPECT_EQ(handler.getIterator().pageCount(), 5);
        const std::vector<CosObj> pages = walk(handler);
        ASSERT_EQ(pages.size(), 5u);
        for (size_t i = 0; i < 5; ++i)
            EXPECT_TRUE(CosObjEqual(pages[i], original[i])) << i;
        // A sub-range starts and stops where asked.
        ASSERT_EQ(handler.setPageRange(3, 3), 0);
        const std::vector<CosObj> one = walk(handler);
        // Both ends of a range are zero-based and included, so 3 to 3 is the fourth page alone.
        ASSERT_EQ(one.size(), 1u);
        EXPECT_TRUE(CosObjEqual(one[0], original[3]));
    }
}

TEST_F(DocumentHandler, ANonDictionaryKidIsAPageThatTheRangeRefuses) {
    const PDDoc doc = openPdf("odd.pdf", 2);
    const CosDoc cos = PDDocGetCosDoc(doc);
    // Kids now reads page, 5, page.
    CosArrayInsert(kids(doc), 1, integer(cos, 5));
    CPDFDocumentHandler handler;
    handler.setDocument(doc, false);
    EXPECT_EQ(handler.setPageRange(0, -1), 0);
    EXPECT_EQ(handler.getIterator().pageCount(), 3);
    // The integer takes up a place in the count but cannot start a range. The refused call still
    // leaves it as the current page, which is why the type below is that of an integer. Index 2
    // then reaches the real page behind it.
    EXPECT_EQ(handler.setPageRange(1, -1), CPDFDocumentHandler::c_NotAPage);
    EXPECT_EQ(CosObjGetType(handler.currentPage()), 1);
    EXPECT_EQ(handler.setPageRange(2, -1), 0);
}

TEST_F(DocumentHandler, CyclesDeepTreesAndBadNodesFailTheCheck) {
    struct Row {
        const char* name;
        std::function<void(CosDoc, CosObj pages, CosObj kids)> mutate;
    };
    const Row rows[] = {
        {"kids cycle",
         [](CosDoc d, CosObj, CosObj k) {
             // The node is made without Kids first, because its array has to contain the node
             // itself.
             CosObj loop = dict(d, {{"Type", name(d, "Pages")}, {"Count", integer(d, 1)}}, true);
             CosDictPut(loop, atom("Kids"), array(d, {loop}));
             CosArrayPut(k, 1, loop);
         }},
        {"root listed below itself", [](CosDoc, CosObj pages, CosObj k) { CosArrayPut(k, 0, pages); }},
        {"70 levels",
         [](CosDoc d, CosObj, CosObj k) {
             // Each round makes the tree so far the single kid of a new node, so the page ends up
             // 70 nodes deeper, past the limit.
             CosObj node = CosArrayGet(k, 0);
             for (int i = 0; i < 70; ++i)
                 node = dict(d, {{"Kids", array(d, {node})}}, true);
             CosArrayPut(k, 0, node);
         }},
        {"root not a dictionary", [](CosDoc d, CosObj, CosObj) {
             CosDictPut(CosDocGetRoot(d), atom("Pages"), integer(d, 3));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const PDDoc doc = openPdf("bad.pdf", 2);
        row.mutate(PDDocGetCosDoc(doc), pagesNode(doc), kids(doc));
        CPDFDocumentHandler handler;
        handler.setDocument(doc, false);
        // A broken tree throws, whereas a range that cannot be used is answered with a return
        // code. The rows share one error code, so a caller cannot tell a cycle from a tree that is
        // too deep.
        EXPECT_EQ(failCode([&] { handler.setPageRange(0, -1); }), 0x2001000eu);
        // The next row writes bad.pdf again, so this document is closed first. The handler does
        // not own it and would leave it open.
        hostpdf::closeAllDocuments();
    }
    // 63 levels below the root are still a tree.
    const PDDoc doc = openPdf("deep.pdf", 1);
    const CosDoc cos = PDDocGetCosDoc(doc);
    CosObj node = CosArrayGet(kids(doc), 0);
    // The loop follows the constant, so the case stays at the edge of what is allowed if the limit
    // changes.
    for (int i = 0; i < CPDFPages::c_MaxPageTreeDepth - 1; ++i)
        node = dict(cos, {{"Kids", array(cos, {node})}}, true);
    CosArrayPut(kids(doc), 0, node);
    CPDFDocumentHandler handler;
    handler.setDocument(doc, false);
    EXPECT_EQ(handler.setPageRange(0, -1), 0);
}

// Travels through the save as the client data pointer. The callbacks are plain functions and
// cannot capture, so this is how they reach the counters of the case.
struct Progress {
    int durations = 0;
    int values = 0;
    ASInt32 last = -1;
};
void onDuration(ASInt32, void* data) { ++static_cast<Progress*>(data)->durations; }
void onValue(ASInt32 v, void* data) {
    ++static_cast<Progress*>(data)->values;
    static_cast<Progress*>(data)->last = v;
}

TEST_F(DocumentHandler, SavingMapsTheOptionsAndRunsTheProgressCallbacks) {
    const PDDoc doc = openPdf("in.pdf", 2);
    // The language is set after the open, so finding it in the output shows that the changed
    // document was saved and not the file on disk.
    CosDictPut(CosDocGetRoot(PDDocGetCosDoc(doc)), atom("Lang"), CosNewString(PDDocGetCosDoc(doc), false, "de", 2));
    CPDFDocumentHandler handler;
    handler.setDocument(doc, false);
    Progress progress;
    // Two version options are set at once, and the higher one wins: 0x2000 asks for 1.7, and
    // 0x1000 alone would ask for 1.6.
    ASSERT_EQ(handler.saveAs(wide("v17.pdf"), 0x1 | 0x2000 | 0x1000, &onDuration, &onValue, &progress), 0);
    EXPECT_TRUE(handler.getLastSaveError().empty());
    // The duration is announced once for a save. How many values follow is up to the host, so the
    // case asks only for more than none.
    EXPECT_EQ(progress.durations, 1);
    EXPECT_GT(progress.values, 0);
    {
        QPDF q;
        q.processFile(linux("v17.pdf").c_str());
        EXPECT_EQ(q.getPDFVersion(), "1.7");
        EXPECT_EQ(q.getRoot().getKey("/Lang").getStringValue(), "de");
        EXPECT_EQ(q.getAllPages().size(), 2u);
    }
    ASSERT_EQ(handler.saveAs(wide("v13.pdf"), 0x1 | 0x200), 0);
    {
        QPDF q;
        q.processFile(linux("v13.pdf").c_str());
        // The requested version is a lower bound, for the host may write a higher one. Comparing
        // as text works while both parts have one digit.
        EXPECT_GE(q.getPDFVersion(), std::string("1.3"));
    }
    // The short form ignores every other option.
    EXPECT_FALSE(journalHas("PDDocSaveCopy"));
    // 0x2 selects the short form. The result looks much the same on disk, so the journal is what
    // shows which host call was made.
    ASSERT_EQ(handler.saveAs(wide("copy.pdf"), 0x2 | 0x2000), 0);
    EXPECT_TRUE(journalHas("PDDocSaveCopy"));
    EXPECT_TRUE(pdftest::fileExists(linux("copy.pdf")));
}

// The records the handler hands to the host, captured by replacing the two save entries.
PDDocSaveParamsRec g_full;
PDDocSaveShortRec g_short;
// These are globals because the save entries receive no client data pointer in which a case could
// pass its own storage.
int g_fullCalls = 0, g_shortCalls = 0;
void captureFull(PDDoc, const PDDocSaveParamsRec* rec) {
    // The record is copied, as the pointer need not stay valid after the call returns.
    g_full = *rec;
    ++g_fullCalls;
}
void captureShort(PDDoc, const PDDocSaveShortRec* rec) {
    g_short = *rec;
    ++g_shortCalls;
}

TEST_F(DocumentHandler, TheOptionTableFillsTheHostsSaveRecords) {
    const PDDoc doc = openPdf("in.pdf");
    // From here on the two entries only record what they get and write no file. saveAs answers 0
    // because neither of them raises.
    HFTReplaceEntry(gPDModelHFT, PDDocSaveWithParamsSEL, ASCallbackCreateProto(&captureFull), 0);
    HFTReplaceEntry(gPDModelHFT, PDDocSaveCopySEL, ASCallbackCreateProto(&captureShort), 0);
    CPDFDocumentHandler handler;
    handler.setDocument(doc, false);
    struct Row {
        uint32_t options;
        ASUns32 saveFlags;
        ASInt16 major, minor;
        ASUns32 saveFlags2;
    };
    // The options are translated and not passed on. In the second row 0x2D becomes 0x25, because
    // 0x8 has no counterpart in the save flags. Among the version bits the highest wins, so 0x400
    // | 0x200 gives 1.4. In the last group 0x10000 hides 0x20000: together they give 2, while
    // 0x20000 alone gives 4.
    const Row rows[] = {
        {0x11, 0x11, 0, 0, 0},
        {0x1 | 0x4 | 0x20 | 0x8, 0x25, 0, 0, 0},
        {0x2000 | 0x1000, 0, 1, 7, 0},
        {0x1000 | 0x100, 0, 1, 6, 0},
        {0x800, 0, 1, 5, 0},
        {0x400 | 0x200, 0, 1, 4, 0},
        {0x200, 0, 1, 3, 0},
        {0x100, 0, 1, 2, 0},
        {0x4000 | 0x8000 | 0x10000, 0, 0, 0, 0x21},
        {0x10000 | 0x20000, 0, 0, 0, 2},
        {0x20000, 0, 0, 0, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.options);
        // The pattern wipes out the previous row's record, so a save that never reached the
        // capture cannot pass on old values or on zeros.
        std::memset(&g_full, 0xAB, sizeof g_full);
        ASSERT_EQ(handler.saveAs(wide("out.pdf"), row.options), 0);
        EXPECT_EQ(g_full.size, 76u);
        EXPECT_EQ(g_full.saveFlags, row.saveFlags);
        EXPECT_EQ(g_full.major, row.major);
        EXPECT_EQ(g_full.minor, row.minor);
        EXPECT_EQ(g_full.saveFlags2, row.saveFlags2);
        EXPECT_EQ(g_full.fileSys, 0u);
        EXPECT_NE(g_full.newPath, 0u);
        // A progress monitor and its data are handed over even though this call passes no
        // callbacks.
        EXPECT_NE(g_full.mon, 0u);
        EXPECT_NE(g_full.monClientData, 0u);
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&g_full);
        // Bytes 24 to 47 have to be zero. They are checked raw, so that a field left unset by the
        // handler cannot carry stray memory to the host.
        for (size_t i = 24; i < 48; ++i)
            EXPECT_EQ(bytes[i], 0) << i;
    }
    EXPECT_EQ(g_shortCalls, 0);
    // The version and flag bits are set as well, but 0x2 decides: the short entry runs and the
    // full one does not.
    ASSERT_EQ(handler.saveAs(wide("copy.pdf"), 0x2 | 0x2000 | 0x11), 0);
    EXPECT_EQ(g_shortCalls, 1);
    EXPECT_EQ(g_short.size, 32u);
    EXPECT_EQ(g_short.value28, 1);
    // The short record names the default file system outright, where the full record leaves the
    // field at 0.
    EXPECT_EQ(g_short.fileSys, ASGetDefaultFileSys());
    EXPECT_NE(g_short.mon, 0u);
    // One full save for each row, so the short save added none.
    EXPECT_EQ(g_fullCalls, static_cast<int>(std::size(rows)));
}

TEST_F(DocumentHandler, AFailedSaveAnswersSixAndKeepsTheHostsText) {
    const PDDoc doc = openPdf("in.pdf");
    CPDFDocumentHandler handler;
    handler.setDocument(doc, false);
    // The fault hits one save. The second call below succeeds without anything being reset.
    hostpdf::injectFault(hostpdf::FaultOp::Save, hostErrWriteError);
    EXPECT_EQ(handler.saveAs(wide("out.pdf"), 0x11), CPDFDocumentHandler::c_SaveFailed);
    char expected[256] = {0};
    // The expected text is asked from the host, so the case does not depend on its wording.
    ASGetErrorString(hostErrWriteError, expected, sizeof expected);
    EXPECT_EQ(handler.getLastSaveError(), expected);
    EXPECT_FALSE(handler.getLastSaveError().empty());
    EXPECT_EQ(handler.saveAs(wide("out.pdf"), 0x11), 0);
    // A good save has to clear the text of the failed one, or callers would report an old error.
    EXPECT_TRUE(handler.getLastSaveError().empty());
}

TEST_F(DocumentHandler, AnOwnedDocumentIsClosedWithTheHandler) {
    const PDDoc doc = openPdf("owned.pdf");
    {
        CPDFDocumentHandler handler;
        // With true the handler takes the document over and closes it in its destructor, which
        // runs at the end of this block.
        handler.setDocument(doc, true);
        EXPECT_NE(handler.getCosDoc(), 0u);
    }
    EXPECT_FALSE(hostpdf::pdDocValid(doc));
    const PDDoc kept = openPdf("kept.pdf");
    {
        CPDFDocumentHandler handler;
        handler.setDocument(kept, false);
    }
    // With false the document stays with the caller, and here the fixture closes it in TearDown.
    EXPECT_TRUE(hostpdf::pdDocValid(kept));
}

} // namespace
