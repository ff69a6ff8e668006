// The template reader over the templates windres wrote: fields of both forms,
// and every cut of the data refused without a read past it.
#include "wm_fixture.h"

#include "wm_template.h"

#include <cstring>

using namespace wmtest;

namespace {
// Copies dialog resources out of the fixture's module and runs parseDialogTemplate over the bytes.
// bytesOf sizes its copy by SizeofResource and returns an empty vector when the id is not found.
// One test compares decoded fields of dialogs 100 and 101 with known values; the other feeds
// prefixes of dialogs 100, 101 and 102, from 0 bytes to the full length, and tracks the shortest
// one accepted.
std::vector<uint8_t> bytesOf(HMODULE m, int id) {
    HRSRC r = FindResourceA(m, MAKEINTRESOURCEA(id), RT_DIALOG);
    if (!r)
        return {};
    auto* p = static_cast<const uint8_t*>(LockResource(LoadResource(m, r)));
    return std::vector<uint8_t>(p, p + SizeofResource(m, r));
}
} // namespace

TEST_F(WmTest, BothTemplateFormsAreReadFieldByField) {
    winsi::wm::DialogTemplate t;
    DWORD error = 0;
    auto classic = bytesOf(module_, 100);
    ASSERT_TRUE(winsi::wm::parseDialogTemplate(classic.data(), classic.size(), t, &error));
    EXPECT_FALSE(t.extended);
    EXPECT_EQ(t.title, L"Classic");
    EXPECT_EQ(t.pointSize, 8);
    EXPECT_EQ(t.face, L"MS Sans Serif");
    EXPECT_EQ(t.cx, 200);
    ASSERT_EQ(t.items.size(), 9u);
    // A class is held as a number or as a name, and cls.ordinal tells which one to read.
    EXPECT_TRUE(t.items[2].cls.ordinal);
    EXPECT_EQ(t.items[2].cls.number, 0x81);
    EXPECT_EQ(t.items[2].id, 1001u);
    EXPECT_FALSE(t.items[8].cls.ordinal);
    EXPECT_EQ(t.items[8].cls.name, L"ZNT_WIN_PICTURE") << "windres writes class names upper-cased";
    EXPECT_EQ(t.items[8].title.name, L"/h/v");

    auto extended = bytesOf(module_, 101);
    // The same t is parsed into again, so 14 items below also means that the 9 from dialog 100
    // were replaced, not added to.
    ASSERT_TRUE(winsi::wm::parseDialogTemplate(extended.data(), extended.size(), t, &error));
    EXPECT_TRUE(t.extended);
    EXPECT_EQ(t.pointSize, 10);
    EXPECT_EQ(t.weight, 400);
    EXPECT_EQ(t.charset, 1);
    EXPECT_EQ(t.face, L"MS Shell Dlg");
    ASSERT_EQ(t.items.size(), 14u);
    EXPECT_EQ(t.items[2].style & ES_NUMBER, DWORD(ES_NUMBER));
    EXPECT_EQ(t.items[4].style & WS_GROUP, DWORD(WS_GROUP));
    EXPECT_EQ(t.items[8].style & WS_DISABLED, DWORD(WS_DISABLED));
}

TEST_F(WmTest, EveryCutOfATemplateIsRefused) {
    for (int id : {100, 101, 102}) {
        SCOPED_TRACE(id);
        auto full = bytesOf(module_, id);
        ASSERT_FALSE(full.empty());
        // One past the full size means that no cut has been accepted yet, as n never gets that
        // far.
        size_t firstGood = full.size() + 1;
        for (size_t n = 0; n <= full.size(); ++n) {
            // An exact-size heap copy, so that a read past it is caught.
            std::vector<uint8_t> cut(full.begin(), full.begin() + ptrdiff_t(n));
            winsi::wm::DialogTemplate t;
            DWORD error = 0;
            // An empty vector may return null from data(), so length 0 is tested with a real
            // pointer.
            bool ok = winsi::wm::parseDialogTemplate(n ? cut.data() : full.data(), n, t, &error);
            if (ok && firstGood > full.size())
                firstGood = n;
            if (!ok) {
                EXPECT_EQ(error, DWORD(ERROR_RESOURCE_DATA_NOT_FOUND));
                EXPECT_GT(firstGood, n) << "a longer cut failed after a shorter one passed";
            }
        }
        // A resource of 200 bytes, for example, may first be accepted at 197 bytes but not at 196.
        EXPECT_GE(firstGood + 3, full.size()) << "only the padding at the end may be missing";
    }
}
