// The host's Cos behaviour that the PDF model relies on, called through the
// tables as the model calls it.
#include "CsaTestHost.h"
#include "host_errors.h"

namespace {

using namespace csatest;
using testsupport::raised;

class CosSemantics : public HostTest {};


TEST_F(CosSemantics, MissingEntriesReadAsNullAndPutsPastTheEndExtend) {
    const CosDoc d = PDDocGetCosDoc(hostpdf::pdDocCreate());
    const CosObj a = array(d, {integer(d, 1)});
    EXPECT_EQ(CosObjGetType(CosArrayGet(a, 5)), 0);
    EXPECT_EQ(CosObjGetType(CosDictGet(dict(d, {}), atom("Missing"))), 0);
    // The array has one element, so a put at index 3 extends it to four. The gap at 1 and 2 is
    // filled with nulls.
    CosArrayPut(a, 3, integer(d, 4));
    ASSERT_EQ(CosArrayLength(a), 4);
    EXPECT_EQ(CosObjGetType(CosArrayGet(a, 1)), 0);
    EXPECT_EQ(CosObjGetType(CosArrayGet(a, 2)), 0);
    EXPECT_EQ(CosIntegerValue(CosArrayGet(a, 3)), 4);
    // A null put into a dictionary reads back as the null object.
    const CosObj o = dict(d, {{"K", integer(d, 1)}});
    CosDictPut(o, atom("K"), CosNewNull());
    EXPECT_EQ(CosObjGetType(CosDictGet(o, atom("K"))), 0);
    // A value getter on the wrong type raises.
    EXPECT_NE(raised([&] { CosNameValue(integer(d, 1)); }), 0);
}

TEST_F(CosSemantics, DirectContainersAreSharedAndStreamsHaveLiveDictionaries) {
    const CosDoc d = PDDocGetCosDoc(hostpdf::pdDocCreate());
    const CosObj parent = CosNewArray(d, true, 2);
    const CosObj child = CosNewDict(d, false, 1);
    CosArrayPut(parent, 0, child);
    // The child goes into its parent first and is changed afterwards. Had the put taken a copy,
    // the late key would be missing from the parent's view. Code may therefore attach a direct
    // container and fill it later.
    CosDictPut(child, atom("Late"), integer(d, 7));
    EXPECT_EQ(CosIntegerValue(CosDictGet(CosArrayGet(parent, 0), atom("Late"))), 7);
    const CosObj inner = CosNewArray(d, false, 1);
    CosDictPut(child, atom("List"), inner);
    CosArrayPut(inner, 0, name(d, "X"));
    EXPECT_EQ(CosArrayLength(CosDictGet(CosArrayGet(parent, 0), atom("List"))), 1);

    const CosObj s = stream(d, "data", {{"N", integer(d, 3)}});
    EXPECT_EQ(CosIntegerValue(CosDictGet(s, atom("N"))), 3);
    // The stream handle and CosStreamDict lead to the same dictionary, so a key set through one is
    // seen through the other.
    CosDictPut(s, atom("N"), integer(d, 4));
    EXPECT_TRUE(CosDictKnown(s, atom("N")));
    EXPECT_EQ(CosIntegerValue(CosDictGet(CosStreamDict(s), atom("N"))), 4);
    const CosObj bad = stream(d, "not flate at all", {{"Filter", name(d, "FlateDecode")}});
    // Data that its filter cannot decode makes the open return 0 instead of raising, so callers
    // have to test the result.
    EXPECT_EQ(CosStreamOpenStm(bad, 2), 0u);
}

TEST_F(CosSemantics, ObjectsOfAClosedDocumentReadAsNull) {
    const PDDoc doc = hostpdf::pdDocCreate();
    const CosDoc d = PDDocGetCosDoc(doc);
    const CosObj kept = CosNewArray(d, true, 1);
    hostpdf::pdDocRelease(doc);
    // A handle may outlive its document. Asking for its type is still allowed and gives null, and
    // it still names the document it came from.
    EXPECT_EQ(CosObjGetType(kept), 0);
    EXPECT_EQ(CosObjGetDoc(kept), d);
}

} // namespace
