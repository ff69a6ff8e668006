// The host's cabinets: entries through the served tables, ownership, typed
// getters, enumeration order, and the serialisation with its checks.
#include "cabinets.h"
#include "fixture.h"
#include "host_errors.h"

#include <winsi/standin.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using namespace host::batch;

using testsupport::raisedCode;

// Copies a string, terminator included, into memory from ASmalloc, because the cabinet that
// receives it takes the buffer over and later frees it. A literal or stack buffer must not be
// passed in its place.
char* hostCopy(const char* s) {
    char* p = static_cast<char*>(ASmalloc(std::strlen(s) + 1));
    std::memcpy(p, s, std::strlen(s) + 1);
    return p;
}

class Cabinets : public hosttest::HostTest {
protected:
    void SetUp() override { start(); }

    // A cabinet with one value of every type and a nested child.
    ASCab sample() {
        ASCab cab = ASCabNew();
        ASCabPutBool(cab, "bool", true);
        ASCabPutInt(cab, "int", -7);
        ASCabPutAtom(cab, "atom", ASAtomFromString("Atom"));
        ASCabPutDouble(cab, "double", 2.5);
        ASCabPutString(cab, "string", hostCopy("narrow \xE4"));
        ASCabPutText(cab, "text", ASTextFromEncoded("t\xE9xt", 0));
        ASCabPutNull(cab, "null", 0);
        // The value starts with a zero byte, so only the length passed along, 3, can tell where it
        // ends.
        char* bytes = static_cast<char*>(ASmalloc(3));
        std::memcpy(bytes, "\0\1\2", 3);
        ASCabPutBinary(cab, "binary", bytes, 3);
        ASCab child = ASCabNew();
        ASCabPutInt(child, "inner", 1);
        ASCabPutCab(cab, "child", child);
        return cab;
    }
    // Bytes of the cabinet as its writer puts them into a file.
    std::string writeToFile(ASCab cab, const std::string& name) {
        ASPathName p = ASFileSysCreatePathName(ASFileSys(0), ASAtomFromString("Cstring"), name.c_str(), nullptr);
        ASFile f = 0;
        EXPECT_EQ(ASFileSysOpenFile(ASFileSys(0), p, 6, &f), 0);
        ASStm s = ASFileStmWrOpen(f, 0);
        ASCabWriteToStream(cab, s);
        // The stream writes into the file, so it is closed first, and both are closed before the
        // file is read back below.
        ASStmClose(s);
        ASFileClose(f);
        ASFileSysReleasePath(ASFileSys(0), p);
        // The first three characters, the drive prefix, are replaced by the folder that stands for
        // drive C: "C:\one.cab" becomes "one.cab" under that folder. Names therefore have to begin
        // with "C:\".
        std::ifstream in(*winsi::configValue("drive.C") + "/" + name.substr(3), std::ios::binary);
        std::stringstream b;
        b << in.rdbuf();
        return b.str();
    }
    ASCab readFromFile(const std::string& name) {
        ASPathName p = ASFileSysCreatePathName(ASFileSys(0), ASAtomFromString("Cstring"), name.c_str(), nullptr);
        ASFile f = 0;
        EXPECT_EQ(ASFileSysOpenFile(ASFileSys(0), p, 1, &f), 0);
        ASStm s = ASFileStmRdOpen(f, 0);
        // The result is zero when the content is not a valid cabinet. Otherwise the new cabinet
        // belongs to the caller, who has to destroy it.
        ASCab cab = ASCabReadFromStream(s);
        ASStmClose(s);
        ASFileClose(f);
        ASFileSysReleasePath(ASFileSys(0), p);
        return cab;
    }
};

// Writing the reread cabinet must give the first file's bytes again, which shows that no entry is
// lost and that the output does not depend on how the cabinet was built. The getters then check
// the values themselves, since a mistake made alike in both writes would leave the bytes equal.
TEST_F(Cabinets, ARoundTripThroughAFileIsByteIdentical) {
    ASCab cab = sample();
    const std::string first = writeToFile(cab, "C:\\one.cab");
    ASCab back = readFromFile("C:\\one.cab");
    ASSERT_NE(back, 0u);
    EXPECT_EQ(writeToFile(back, "C:\\two.cab"), first);
    EXPECT_EQ(ASCabGetInt(back, "int", 0), -7);
    EXPECT_STREQ(ASCabGetString(back, "string"), "narrow \xE4");
    EXPECT_STREQ(ASTextGetEncoded(ASCabGetText(back, "text"), 0), "t\xE9xt");
    EXPECT_EQ(ASCabGetAtom(back, "atom", 0), ASAtomFromString("Atom"));
    EXPECT_EQ(ASCabGetInt(ASCabGetCab(back, "child"), "inner", 0), 1);
    ASInt32 size = 0;
    EXPECT_EQ(std::memcmp(ASCabGetBinary(back, "binary", &size), "\0\1\2", 3), 0);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(ASCabGetType(back, "null"), cabNull);
    ASCabDestroy(cab);
    ASCabDestroy(back);
    // Destroying each parent also disposes of its nested child; the test never destroys a child
    // itself.
    EXPECT_EQ(liveCabinets(), 0u);
}

// A well-formed file and the ways to break it.
std::string header() { return std::string("HCAB\x01\x00\x00\x00", 8); }
// Lowest byte first: 0x40000000 becomes 00 00 00 40.
std::string u32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
// A key is a two-byte length, low byte first, then its characters without a terminator. "k" gives
// 01 00 and the letter; 1025 characters give the length bytes 01 04.
std::string key(const std::string& k) { return std::string{char(k.size()), char(k.size() >> 8)} + k; }
// Builds from the inside out: it starts with an empty cabinet's count of zero, and each pass wraps
// the body as the single entry "c" of another cabinet. The header stands once, at the very front,
// so depth counts the children below the outermost cabinet.
std::string nested(int depth) {
    std::string body = u32(0);
    for (int i = 0; i < depth; ++i)
        body = u32(1) + key("c") + "\x08" + body;
    return header() + body;
}

TEST(CabinetFiles, EveryMalformedFileAnswersNoCabinet) {
    CabData good;
    good["a"].type = cabInt;
    good["a"].i = 5;
    good["s"].type = cabString;
    good["s"].bytes = "text";
    good["t"].type = cabText;
    good["t"].units = u"x";
    good["c"].type = cabCab;
    // The child is a copy taken before the pointer is set, so the cabinet does not contain itself.
    // The copy's own "c" has the type cabCab but an empty pointer.
    good["c"].cab = std::make_shared<CabData>(good);
    const std::string bytes = serialize(good);
    // The whole file has to be accepted first; otherwise the refusals in the loop below would
    // prove nothing about the cuts.
    ASSERT_TRUE(deserialize(bytes));
    // Tries every proper prefix, from no bytes at all to one byte short, so a cut falls inside
    // each kind of field.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(deserialize(bytes.substr(0, cut)));
    }
    struct Row {
        const char* what;
        std::string bytes;
    };
    const Row rows[] = {
        {"unknown type", header() + u32(1) + key("k") + "\x09"},
        {"version 2", std::string("HCAB\x02\x00\x00\x00", 8) + u32(0)},
        {"reserved word set", std::string("HCAB\x01\x00\x01\x00", 8) + u32(0)},
        {"not a cabinet", std::string("%PDF-1.7 and more")},
        {"nesting 65 deep", nested(65)},
        {"count larger than the rest", header() + u32(0x40000000) + key("k") + "\x00"},
        {"duplicate key", header() + u32(2) + key("k") + "\x00" + key("k") + "\x00"},
        {"trailing bytes", header() + u32(0) + "x"},
        {"bool other than 0 and 1", header() + u32(1) + key("k") + "\x01\x02"},
        {"string length past the end", header() + u32(1) + key("k") + "\x05" + u32(100) + "ab"},
        {"text length past the end", header() + u32(1) + key("k") + "\x06" + u32(0x80000000) + "ab"},
        {"key longer than 1024 bytes", header() + u32(1) + key(std::string(1025, 'k')) + "\x00"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_FALSE(deserialize(r.bytes));
    }
    // Together with the row for 65 this pins the limit exactly: 64 levels of children are still
    // read.
    EXPECT_TRUE(deserialize(nested(64)));
}

TEST_F(Cabinets, AMalformedFileThroughTheReaderEntryAnswersZero) {
    const std::string drive = *winsi::configValue("drive.C");
    // The file promises three entries and ends right after the count. The temporary stream closes
    // at the end of the statement, so the bytes are on disk before the reader opens them.
    std::ofstream(drive + "/bad.cab", std::ios::binary) << header() + u32(3);
    EXPECT_EQ(readFromFile("C:\\bad.cab"), 0u);
    EXPECT_TRUE(logged("ASCabReadFromStream: not a cabinet"));
}

TEST_F(Cabinets, OwnershipRulesRaise) {
    ASCab parent = ASCabNew();
    ASCab child = ASCabNew();
    ASCabPutCab(parent, "child", child);
    // Once put into a parent, a cabinet can no longer be destroyed through its own handle.
    EXPECT_EQ(raisedCode([&] { ASCabDestroy(child); }), hostErrBadHandle);
    ASCab other = ASCabNew();
    EXPECT_EQ(raisedCode([&] { ASCabPutCab(other, "again", child); }), hostErrBadParm);
    // A cabinet never goes into its own subtree.
    EXPECT_EQ(raisedCode([&] { ASCabPutCab(child, "loop", parent); }), hostErrBadParm);
    ASCab grand = ASCabNew();
    ASCabPutCab(ASCabGetCab(parent, "child"), "g", grand);
    // The argument is evaluated first, so the child is already detached when the put is refused
    // for lying above grand. The refusal does not put it back under parent, which is why it
    // outlives parent below.
    EXPECT_EQ(raisedCode([&] { ASCabPutCab(grand, "up", ASCabDetachCab(parent, "child")); }), hostErrBadParm);
    ASCabPutString(parent, "s", hostCopy("owned"));
    // The entry was put as a string, yet it can be fetched as a text. The handle still belongs to
    // the cabinet, so destroying it raises.
    ASText owned = ASCabGetText(parent, "s");
    ASSERT_NE(owned, 0u);
    EXPECT_EQ(raisedCode([&] { ASTextDestroy(owned); }), hostErrBadHandle);
    ASCabPutText(parent, "t", ASTextFromEncoded("mine", 0));
    EXPECT_EQ(raisedCode([&] { ASTextDestroy(ASCabGetText(parent, "t")); }), hostErrBadHandle);
    ASText free = ASTextFromEncoded("free", 0);
    // The counterpart to the refusals above: a text no cabinet holds can be destroyed, and
    // raisedCode answers 0 when nothing was raised.
    EXPECT_EQ(raisedCode([&] { ASTextDestroy(free); }), 0);
    ASCabDestroy(parent);
    ASCabDestroy(other);
    EXPECT_EQ(liveCabinets(), 1u); // the detached child still holds grand
}

// On an entry of another type the bool and int getters answer the default and the cabinet getter
// zero, while the string, text and binary getters raise. An int read as a double is converted, so
// 3 gives 3.0.
TEST_F(Cabinets, TypedGettersAnswerTheDefaultOrRaise80) {
    ASCab cab = ASCabNew();
    ASCabPutInt(cab, "int", 3);
    ASCabPutBool(cab, "bool", false);
    EXPECT_EQ(ASCabGetBool(cab, "int", true), true);
    EXPECT_EQ(ASCabGetBool(cab, "missing", true), true);
    // The stored false differs from the default true, so this shows that a present value wins.
    EXPECT_EQ(ASCabGetBool(cab, "bool", true), false);
    EXPECT_EQ(ASCabGetInt(cab, "bool", 9), 9);
    EXPECT_EQ(ASCabGetDouble(cab, "int", 0), 3.0);
    EXPECT_EQ(raisedCode([&] { ASCabGetString(cab, "int"); }), hostErrCabinetType);
    EXPECT_EQ(raisedCode([&] { ASCabGetText(cab, "int"); }), hostErrCabinetType);
    EXPECT_EQ(raisedCode([&] { ASCabGetBinary(cab, "int", nullptr); }), hostErrCabinetType);
    EXPECT_EQ(ASCabGetString(cab, "missing"), nullptr);
    EXPECT_EQ(ASCabGetCab(cab, "int"), 0u);
    ASCabDestroy(cab);
}

// Both callbacks append here and nothing resets it by itself, so it has to be cleared before each
// walk.
std::vector<std::string> g_walked;
ASBool collect(ASCab, const char* key, ASInt32, void*) {
    g_walked.push_back(key);
    return true;
}
ASBool changeInside(ASCab cab, const char* key, ASInt32, void*) {
    // The key is recorded before the change is tried, so the list shows the visit whatever becomes
    // of the put.
    g_walked.push_back(key);
    ASCabPutInt(cab, "added", 1);
    return true;
}

TEST_F(Cabinets, EnumerationIsInByteOrderAndRefusesChanges) {
    ASCab cab = ASCabNew();
    for (const char* k : {"b", "\xE4", "B", "a", "a0", "_"})
        ASCabPutInt(cab, k, 1);
    g_walked.clear();
    ASCabEnum(cab, ASCallbackCreate(ext, reinterpret_cast<void*>(&collect)), nullptr);
    // Bytes compare as unsigned: "B" is 0x42, "_" 0x5F, "a" 0x61, and 0xE4 comes last, where a
    // signed comparison would put it first. A key that is a prefix of another, as "a" of "a0",
    // precedes it.
    EXPECT_EQ(g_walked, (std::vector<std::string>{"B", "_", "a", "a0", "b", "\xE4"}));
    g_walked.clear();
    EXPECT_EQ(raisedCode([&] { ASCabEnum(cab, ASCallbackCreate(ext, reinterpret_cast<void*>(&changeInside)), nullptr); }),
              hostErrBadParm);
    // All six keys were visited although the call raised, so a refused change does not cut the
    // walk short.
    EXPECT_EQ(g_walked.size(), 6u);
    EXPECT_FALSE(ASCabKnown(cab, "added"));
    ASCabDestroy(cab);
}

TEST_F(Cabinets, CopyMakeEmptyAndDetach) {
    ASCab src = sample();
    ASCab dst = ASCabNew();
    ASCabPutInt(dst, "int", 100);
    ASCabPutInt(dst, "kept", 1);
    ASCabCopy(src, dst);
    EXPECT_EQ(ASCabGetInt(dst, "int", 0), -7);
    // Copying merges: "int" is overwritten, 100 becoming -7, and "kept" survives as the one entry
    // more than the nine of the source.
    EXPECT_EQ(ASCabNumEntries(dst), ASCabNumEntries(src) + 1);
    // A deep copy: changing the source's child leaves the copy alone.
    ASCabPutInt(ASCabGetCab(src, "child"), "inner", 2);
    EXPECT_EQ(ASCabGetInt(ASCabGetCab(dst, "child"), "inner", 0), 1);
    ASCab detached = ASCabDetachCab(dst, "child");
    EXPECT_FALSE(ASCabKnown(dst, "child"));
    // Detaching hands the child back to the caller, so emptying or destroying dst would no longer
    // dispose of it.
    ASCabDestroy(detached);
    ASCabMakeEmpty(dst);
    EXPECT_EQ(ASCabNumEntries(dst), 0);
    ASCabDestroy(src);
    ASCabDestroy(dst);
    EXPECT_EQ(liveCabinets(), 0u);
}

TEST_F(Cabinets, CabinetsAliveAtShutDownAreCounted) {
    ASCab parent = ASCabNew();
    ASCabPutCab(parent, "child", ASCabNew());
    // The handle is dropped on purpose so that this cabinet stays alive. Three cabinets exist at
    // shut-down, but the nested one goes with its parent, so the message says 2.
    ASCabNew();
    h->shutdown();
    EXPECT_TRUE(logged("2 cabinet(s) still alive at shut-down"));
}

} // namespace
