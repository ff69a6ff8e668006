// Every dialog template the build compiles, read from its .res file: no
// button asks for focus notifications (BS_NOTIFY), so that gaining or
// losing the focus never reaches a ZNT dialog as an item hit that ends it.
#include <gmock/gmock.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Item {
    DWORD style = 0;
    uint32_t id = 0;
    std::u16string cls; // "#128" for an ordinal
};

struct Template {
    std::string file;
    std::u16string name;
    std::vector<Item> items;
};

// A bounds-checked cursor over one block of bytes. A read past the end clears mOk, which nothing
// sets again, so a caller can read a run of fields and ask ok() once at the end.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    bool ok() const { return mOk; }
    size_t at() const { return mAt; }
    // Rounds up to a multiple of 4, counted from the start of the reader's own data: 5 becomes 8,
    // and 8 stays 8. The data must therefore start where the format starts counting.
    void align4() { mAt = (mAt + 3) & ~size_t(3); }
    template <class T> T get() {
        T v{};
        // A failed read returns zero and doesn't move, so a damaged file gives empty fields
        // instead of a read beyond the buffer.
        if (mAt + sizeof(T) > mSize) {
            mOk = false;
            return v;
        }
        std::memcpy(&v, mData + mAt, sizeof(T));
        mAt += sizeof(T);
        return v;
    }
    // A name or ordinal: "#n" for an ordinal, empty for none.
    std::u16string nameOrOrdinal() {
        uint16_t first = get<uint16_t>();
        if (first == 0)
            return {};
        // The marker 0xFFFF is followed by the ordinal: FFFF 0080 gives "#128".
        if (first == 0xFFFF)
            return u"#" + toU16(std::to_string(get<uint16_t>()));
        std::u16string s(1, char16_t(first));
        // Ends at the terminating zero. A read past the end also returns zero, so an unterminated
        // name ends here too, with mOk cleared.
        while (mOk)
            if (char16_t c = get<uint16_t>())
                s += c;
            else
                break;
        return s;
    }
    void skip(size_t n) {
        // The position moves even when the skip goes too far. It then lies beyond the end, so
        // later reads fail as well.
        if (mAt + n > mSize)
            mOk = false;
        mAt += n;
    }

    static std::u16string toU16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mAt = 0;
    bool mOk = true;
};

// Walks the template field by field, since names of varying length leave no fixed offsets. Returns
// nothing when a field ran past the end, and never a partial list.
std::optional<std::vector<Item>> parseDialog(const uint8_t* data, size_t size) {
    Reader r(data, size);
    // An extended template starts with version 1 and signature 0xFFFF, in the bytes 01 00 FF FF.
    // In a plain one the style stands in this place.
    bool extended = size >= 4 && data[0] == 1 && data[1] == 0 && data[2] == 0xFF && data[3] == 0xFF;
    DWORD style;
    uint16_t count;
    if (extended) {
        r.skip(4 + 4 + 4); // version and signature, help id, extended style
        style = r.get<DWORD>();
    } else {
        style = r.get<DWORD>();
        r.skip(4);
    }
    count = r.get<uint16_t>();
    // Position and size of the dialog, four 16-bit numbers.
    r.skip(8);
    r.nameOrOrdinal(); // menu
    r.nameOrOrdinal(); // class
    r.nameOrOrdinal(); // title
    // The font fields exist only with this style bit. Reading them without it would shift all the
    // items that follow. A plain template has just the point size (2 bytes); an extended one adds
    // weight, italic and character set (6 bytes).
    if (style & DS_SETFONT) {
        r.skip(extended ? 6 : 2);
        r.nameOrOrdinal(); // face
    }
    std::vector<Item> items;
    for (uint16_t i = 0; i < count && r.ok(); ++i) {
        // Each item starts on a 4-byte boundary, while the names and data before it can end
        // anywhere.
        r.align4();
        Item it;
        if (extended) {
            // The extended item has help id and extended style before the style, and a 32-bit id.
            // The plain one starts with the style and has a 16-bit id.
            r.skip(8);
            it.style = r.get<DWORD>();
            r.skip(8);
            it.id = r.get<uint32_t>();
        } else {
            it.style = r.get<DWORD>();
            r.skip(4 + 8);
            it.id = r.get<uint16_t>();
        }
        it.cls = r.nameOrOrdinal();
        r.nameOrOrdinal(); // title
        // Creation data: a byte count, then that many bytes. The count is read first, so the skip
        // starts behind it.
        r.skip(r.get<uint16_t>());
        items.push_back(it);
    }
    if (!r.ok())
        return std::nullopt;
    return items;
}

// Every RT_DIALOG entry of a .res file.
std::vector<Template> dialogsOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Template> out;
    size_t at = 0;
    // The two sizes at the head of an entry take 8 bytes; a shorter rest cannot be an entry.
    while (at + 8 <= bytes.size()) {
        Reader r(bytes.data() + at, bytes.size() - at);
        DWORD dataSize = r.get<DWORD>();
        DWORD headerSize = r.get<DWORD>();
        std::u16string type = r.nameOrOrdinal();
        std::u16string name = r.nameOrOrdinal();
        // A header size below 8 has to stop the loop: with both sizes 0, the position would never
        // advance.
        if (!r.ok() || headerSize < 8 || at + headerSize + dataSize > bytes.size()) {
            ADD_FAILURE() << file << ": damaged resource file at " << at;
            break;
        }
        // Ordinal 5 is RT_DIALOG. Other entries, such as the empty one that opens a 32-bit .res
        // file, are stepped over by their sizes.
        if (type == u"#5") {
            auto items = parseDialog(bytes.data() + at + headerSize, dataSize);
            // The window manager's own tests hold damaged templates on purpose.
            bool damagedOnPurpose = file.string().find("/tests/platform/") != std::string::npos;
            EXPECT_TRUE(items.has_value() || damagedOnPurpose) << file << ": unreadable dialog template";
            if (items)
                out.push_back(Template{file.string(), name, *items});
        }
        at += headerSize + dataSize;
        // Entries are padded to 4 bytes: a header of 32 and data of 45 end at 77, and the next
        // entry starts at 80.
        at = (at + 3) & ~size_t(3);
    }
    return out;
}

// Templates give the button class as the ordinal 128 (0x80) or by name. Window class names ignore
// case, hence the lowering before the comparison.
bool isButton(const std::u16string& cls) {
    if (cls == u"#128")
        return true;
    std::string narrow(cls.begin(), cls.end());
    for (char& c : narrow)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return narrow == "button";
}

TEST(ZntTemplates, NoButtonOfAnyTemplateAsksForFocusNotifications) {
    std::vector<Template> all;
    for (auto& entry : std::filesystem::recursive_directory_iterator(BUILD_DIR))
        if (entry.is_regular_file() && entry.path().extension() == ".res")
            for (auto& t : dialogsOf(entry.path()))
                all.push_back(t);
    // The reader sees the question dialog of Ferrow's English library whole.
    bool sawQuestion = false;
    for (auto& t : all)
        if (t.file.find("Ferrow_en.res") != std::string::npos && t.name == u"#30000") {
            // Guards against a test that passes because nothing was found: this known dialog must
            // be read with its 5 items, 4 of them buttons.
            sawQuestion = true;
            EXPECT_EQ(t.items.size(), 5u);
            int buttons = 0;
            for (auto& i : t.items)
                buttons += isButton(i.cls) ? 1 : 0;
            EXPECT_EQ(buttons, 4);
        }
    EXPECT_TRUE(sawQuestion);
    for (auto& t : all)
        for (auto& i : t.items)
            if (isButton(i.cls)) {
                // The low 16 bits of a style mean something different for each window class, so
                // the bit is tested on buttons alone.
                EXPECT_EQ(i.style & BS_NOTIFY, 0u)
                    << t.file << " template " << std::string(t.name.begin(), t.name.end()) << " item " << i.id;
            }
}

} // namespace
