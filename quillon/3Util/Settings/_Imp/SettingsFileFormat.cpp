/*
 * Writes the XML of a settings file and holds helpers that the rest of the settings code uses for
 * names, hex text, ids and errors. CDynamicSettingsEngine::write() creates a CXMLWriter, writes
 * the header and opens nested CXMLElement objects; their constructors write start tags and their
 * destructors write end tags, so scope order becomes nesting order. The elements share the
 * writer's stack of open names, and an element's depth says how far that stack is cut back before
 * something new is written. Text and attribute values pass through escapeXML(), while names and
 * markup go out raw. writeFile() sends the result to a temporary file first and moves it over the
 * target once the stream has proved good.
 */
#include "Settings/SettingsEngine.h"

#include "MD5/MD5.h"
#include "StdUtil/StdUtilContainer.h"
#include "SysInfo/SysInfo.h"
#include "Time/TimeDateTime.h"
#include "XML/StreamsFileStreamW.h"

#include <windows.h>

#include <cstring>
#include <iomanip>
#include <map>
#include <random>
#include <sstream>

namespace Settings {
namespace {

const char* const kFunctionWriteFile = "Settings::CDynamicSettingsEngine::writeFile";

typedef std::map<int, utf8string> CNameMap;
typedef std::map<utf8string, int> CNumberMap;

utf8string u8(const char* ascii) { return utf8string(reinterpret_cast<const unsigned char*>(ascii)); }

const CNameMap& tagNames() {
    static const CNameMap names = {
        {etInvalid, u8("<invalid tag>")}, {etVeltra, u8("veltra")}, {etPrefs, u8("prefs")},
        {etSetting, u8("setting")},       {etSet, u8("set")},       {etFeat, u8("feat")},
        {etName, u8("name")},             {etValue, u8("value")},
    };
    return names;
}

const CNameMap& attNames() {
    static const CNameMap names = {
        {eaInvalid, u8("<invalid attribute>")},
        {eaName, u8("name")},
        {eaId, u8("id")},
        {eaComment, u8("comment")},
        {eaRating, u8("rating")},
        {eaCount, u8("count")},
        {eaLock, u8("lock")},
        {eaActive, u8("active")},
        {eaFormat, u8("format")},
        {eaVersion, u8("version")},
        {eaType, u8("type")},
        {eaInherited, u8("inherited")},
        {eaList, u8("list")},
    };
    return names;
}

// Number 0 is left out, so the placeholder text "<invalid tag>" is not a name that can be looked
// up; it gives 0 like other unknown names.
CNumberMap reverse(const CNameMap& forward) {
    CNumberMap m;
    for (const auto& [number, name] : forward)
        if (number != 0)
            StdUtil::asserted_insert(m, name, number);
    return m;
}

// An unknown number falls back to the entry for 0, and the assertion with the expression is
// reached only if the map lacks that entry too. The result refers into the map, which is why the
// tables are function statics that outlive their callers' references.
const utf8string& lookUp(const CNameMap& names, int number, const char* expression) {
    auto it = names.find(number);
    if (it == names.end())
        it = names.find(0);
    if (it == names.end())
        ::Error::assertionFailed(QLN_HERE("Settings::lookUp"), true, expression);
    return it->second;
}

int lookUp(const CNumberMap& numbers, const unsigned char* name) {
    if (!name)
        return 0;
    auto it = numbers.find(utf8string(name));
    return it == numbers.end() ? 0 : it->second;
}

// Appends one wide character as UTF-8 (the conversion is the library's).
void appendReplacement(std::wstring& out) { out.push_back(L'\xFFFD'); }

bool isHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

} // namespace

const utf8string& tag2Name(int tag) { return lookUp(tagNames(), tag, "tag != etInvalid"); }
const utf8string& att2Name(int att) { return lookUp(attNames(), att, "att != eaInvalid"); }

int name2Tag(const unsigned char* name) {
    // Built from the forward table on the first call, so a new tag needs an entry in tagNames()
    // and nothing here.
    static const CNumberMap numbers = reverse(tagNames());
    return lookUp(numbers, name);
}

int name2Att(const unsigned char* name) {
    static const CNumberMap numbers = reverse(attNames());
    return lookUp(numbers, name);
}

CXMLAttribute makeAttribute(EAtt att, const utf8string& value) { return {att2Name(att), value}; }
CXMLAttribute makeAttribute(EAtt att, const std::string& localText) {
    return {att2Name(att), Encoding::convert<utf8string>(localText)};
}
CXMLAttribute makeAttribute(EAtt att, const std::wstring& text) {
    return {att2Name(att), Encoding::convert<utf8string>(text)};
}
CXMLAttribute makeAttribute(EAtt att, uint16_t value) {
    return {att2Name(att), StdUtil::streamCast<utf8string>(static_cast<unsigned>(value))};
}
CXMLAttribute makeAttribute(EAtt att, uint32_t value) {
    return {att2Name(att), StdUtil::streamCast<utf8string>(value)};
}
// Written as 1 or 0, which the parser turns back with streamCast<bool>. Pass text as a
// std::string, never as a bare char literal: a pointer converts to bool in preference to
// std::string, so the literal would land here and give "1".
CXMLAttribute makeAttribute(EAtt att, bool value) {
    return {att2Name(att), StdUtil::streamCast<utf8string>(value ? 1 : 0)};
}

std::wstring escapeXML(const std::wstring& text) {
    std::wstring out;
    // Room for one fifth more than the input; longer results just grow the string.
    out.reserve(text.size() + text.size() / 5);
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        switch (c) {
        // Tab, line feed and carriage return go out as character references because an XML reader
        // turns them into spaces in attribute values and folds raw carriage returns into line
        // feeds. As references they come back unchanged.
        case 0x09: out += L"&#9;"; break;
        case 0x0A: out += L"&#10;"; break;
        case 0x0D: out += L"&#13;"; break;
        case L'"': out += L"&quot;"; break;
        case L'&': out += L"&amp;"; break;
        case L'\'': out += L"&apos;"; break;
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        default:
            // The remaining control characters are replaced by a space, not by U+FFFD: the text a,
            // 0x01, < becomes "a &lt;".
            if (c < 0x20) {
                out.push_back(L' ');
            } else if (c == 0xFFFE || c == 0xFFFF) {
                appendReplacement(out);
            } else if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
                out.push_back(c); // a pair in two units: the conversion joins it
                // Advancing i here steps over the low half; otherwise the next round would see it
                // as unpaired and add a U+FFFD.
                out.push_back(text[++i]);
            } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
                appendReplacement(out);
            } else {
                out.push_back(c);
            }
        }
    }
    return out;
}

CXMLWriter::CXMLWriter(COutStream& stream) : m_Stream(stream) {}

// Closes what is still open. In write() the elements are destroyed before the writer, so nothing
// is left to do by then.
CXMLWriter::~CXMLWriter() {
    try {
        closeTo(0);
    } catch (...) {
        // A destructor must not throw; the stream keeps its own state.
    }
}

// The tabs match the start tag when one element is closed at a time: an element at depth 3 starts
// with two tabs, and its destructor calls closeTo(2), which writes two tabs before the end tag. An
// element without children gets no tabs, since its end tag follows its text on the same line. Does
// nothing if no more than depth elements are open.
void CXMLWriter::closeTo(size_t depth) {
    while (m_Open.size() > depth) {
        // This is a copy, not a reference, because the entry is removed before its name is
        // written. Removing it first also means that a write that throws is not repeated for the
        // same element by a later closeTo().
        const auto [name, hasChildren] = m_Open.back();
        m_Open.pop_back();
        // Every element closed by one call is indented by the call's depth.
        if (depth != 0 && hasChildren)
            m_Stream.write(std::string(depth, '\t').data(), static_cast<std::streamsize>(depth));
        writeRaw("</");
        writeRaw(name);
        writeRaw(">\r\n");
    }
}

// Closes elements left open below the parent, then records the new one. The start tag is not
// written here but by CXMLElement::writeStartTag(), which must follow at once to keep stack and
// stream in step.
void CXMLWriter::push(const utf8string& name, size_t depth, bool hasChildren) {
    closeTo(depth);
    m_Open.emplace_back(name, hasChildren);
}

// No escaping takes place, so this is for markup and for names known to be valid XML names; other
// text belongs in writeText().
void CXMLWriter::writeRaw(const utf8string& bytes) {
    m_Stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void CXMLWriter::writeRaw(const char* ascii) { m_Stream.write(ascii, static_cast<std::streamsize>(std::strlen(ascii))); }

// escapeXML() works on wide characters, hence the way from UTF-8 to wide and back.
void CXMLWriter::writeText(const utf8string& text) {
    writeRaw(Encoding::convert<utf8string>(escapeXML(Encoding::convert<std::wstring>(text))));
}

// Pushing at depth 0 closes whatever was open, and the root itself then counts as depth 1.
CXMLElement::CXMLElement(CXMLWriter& writer, const utf8string& name) : m_Writer(writer), m_Name(name), m_Depth(1) {
    m_Writer.push(name, 0, true);
    writeStartTag({}, true);
}

// Pushing at the parent's depth closes an earlier child of the same parent even if its object
// still lives. Let that earlier object go out of scope first, because its destructor would
// otherwise cut the stack back to the parent and close the newer child too.
CXMLElement::CXMLElement(CXMLElement& parent, const utf8string& name, const CXMLAttributeList& attributes,
                         bool hasChildren)
    : m_Writer(parent.m_Writer), m_Name(name), m_Depth(parent.m_Depth + 1) {
    m_Writer.push(name, parent.m_Depth, hasChildren);
    writeStartTag(attributes, hasChildren);
}

CXMLElement::CXMLElement(CXMLElement& parent, const utf8string& name, bool hasChildren)
    : CXMLElement(parent, name, {}, hasChildren) {}

CXMLElement::~CXMLElement() {
    try {
        // Closes this element together with anything still open inside it. If it has been closed
        // already and nothing was opened at its depth since, the stack is short enough and nothing
        // is written.
        m_Writer.closeTo(m_Depth - 1);
    } catch (...) {
        // Closing runs while an exception may be on its way out.
    }
}

void CXMLElement::writeStartTag(const CXMLAttributeList& attributes, bool hasChildren) {
    // The root gets no tab, its children one, and so on, one less than the depth.
    const std::string tabs(m_Depth - 1, '\t');
    m_Writer.writeRaw(tabs.c_str());
    m_Writer.writeRaw("<");
    m_Writer.writeRaw(m_Name);
    for (const CXMLAttribute& a : attributes) {
        m_Writer.writeRaw(" ");
        m_Writer.writeRaw(a.name);
        m_Writer.writeRaw("=\"");
        m_Writer.writeText(a.value);
        m_Writer.writeRaw("\"");
    }
    m_Writer.writeRaw(">");
    // Only elements with children get a line break here. After the start tag of a text element it
    // would become part of the text when the file is read.
    if (hasChildren)
        m_Writer.writeRaw("\r\n");
}

// The end tag comes from the destructor of child when the method returns, right behind the text.
void CXMLElement::addTextChild(const utf8string& name, const utf8string& text) {
    m_Writer.closeTo(m_Depth);
    CXMLElement child(*this, name, false);
    m_Writer.writeText(text);
}

// Must be called before the root element is created, since an XML declaration is allowed only at
// the very start of a document.
void writeXMLHeader(CXMLWriter& writer, bool standalone) {
    writer.writeRaw("<?xml version=\"1.0\" encoding=\"");
    writer.writeRaw("UTF-8");
    if (standalone)
        writer.writeRaw("\" standalone=\"no");
    writer.writeRaw("\" ?>\r\n");
}

namespace Detail {

void writeFeatureElement(CXMLElement& parent, const CXMLAttributeList& attributes, const std::wstring& name,
                         const utf8string& valueText) {
    CXMLElement feat(parent, tag2Name(etFeat), attributes, true);
    feat.addTextChild(tag2Name(etName), Encoding::convert<utf8string>(name));
    feat.addTextChild(tag2Name(etValue), valueText);
}

// The members are "setting" elements without attributes. The parser tells them from full entries
// by the "set" that is open around them.
void writeMembers(CXMLElement& set, const std::vector<std::string>& members) {
    for (const std::string& member : members)
        set.addTextChild(tag2Name(etSetting), Encoding::convert<utf8string>(member));
}

// Keep this list in step with readEntry in the parser, which throws if one of these seven
// attributes is missing.
CXMLAttributeList getRecordAttributes(const CDynamicSettingData& record) {
    return {makeAttribute(eaId, record.id),         makeAttribute(eaName, record.name),
            makeAttribute(eaComment, record.comment), makeAttribute(eaRating, record.rating),
            makeAttribute(eaCount, record.count),   makeAttribute(eaLock, record.lock),
            makeAttribute(eaActive, record.active)};
}

// The high half of a byte comes first, in lower case: 0x3F becomes "3f". binaryFromText() reads it
// back.
utf8string binaryToText(const CBinaryString& value) {
    static const char digits[] = "0123456789abcdef";
    utf8string text;
    text.reserve(value.size() * 2);
    for (unsigned char b : value) {
        text.push_back(static_cast<unsigned char>(digits[b >> 4]));
        text.push_back(static_cast<unsigned char>(digits[b & 0x0F]));
    }
    return text;
}

// Accepts both cases and stops without an error at the first pair that is not two hex digits,
// keeping the bytes read so far. "0aFfz1" gives 0x0A and 0xFF, then stops at z; in "abc" the
// single last digit is ignored and the result is 0xAB. An empty text gives no bytes.
CBinaryString binaryFromText(const utf8string& text) {
    const std::string local = Encoding::convert<std::string>(text);
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    CBinaryString bytes;
    for (size_t i = 0; i + 1 < local.size(); i += 2) {
        const int hi = digit(local[i]);
        const int lo = hi < 0 ? -1 : digit(local[i + 1]);
        if (hi < 0 || lo < 0)
            break;
        bytes.push_back(static_cast<unsigned char>(hi << 4 | lo));
    }
    return bytes;
}

// Hashes time, machine, user, process id and a random number into 32 lower-case hex digits. The
// generator is shared and advances without a lock, so calls must not overlap between threads.
std::string generateId() {
    // The names are asked once per process; the random part comes from the
    // system's random source, so ids made in the same millisecond differ.
    static const std::wstring computer = SysInfo::getComputerName();
    static const std::wstring user = SysInfo::getUserName();
    static std::mt19937_64 generator = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), static_cast<unsigned>(GetCurrentProcessId())};
        return std::mt19937_64(seed);
    }();

    SYSTEMTIME now;
    GetSystemTime(&now);
    std::wostringstream text;
    // The width and fill make 7 milliseconds read "007"; the width applies to that one field.
    text << Time::CDateTime::nowUTC() << L':' << std::setw(3) << std::setfill(L'0') << now.wMilliseconds << L'|'
         << computer << L'|' << user << L'|' << GetCurrentProcessId() << L'|' << generator();

    unsigned char digest[16];
    {
        // The block ends the life of md5 before the digest is read below; keep that order.
        MD5::CDigest md5(digest);
        md5.updateUtf16BE(text.str());
    }
    const utf8string hex = binaryToText(CBinaryString(digest, digest + sizeof digest));
    return std::string(hex.begin(), hex.end());
}

// Does not return. In the message n1 and t1 stand for the expected name and type, n2 and t2 for
// those found.
void throwFeatureTypeError(const char* reason, const utf8string& foundName, const wchar_t* expectedName,
                           const char* expectedType, const utf8string& foundType) {
    const std::wstring found = Encoding::convert<std::wstring>(foundName);
    throw XExcType(QLN_HERE("Settings::Detail::CFeatureAdder::operator()"), ::Error::msgArgumentWrong,
                   Strings::chain("type", "feature")("key", found)("reason", reason)("n1", expectedName)(
                       "n2", found)("t1", expectedType)("t2", Encoding::convert<std::wstring>(foundType)));
}

void throwFeaturesRemaining(const CFeatureData& first) {
    throw XExcSize(QLN_HERE("Settings::Detail::CFeatureAdder::throwIfFeaturesRemaining"), ::Error::msgArgumentWrong,
                   Strings::chain("type", "feature")("key", "list")("reason", "not enough features for setting")(
                       "n1", Encoding::convert<std::wstring>(first.name))(
                       "t1", Encoding::convert<std::wstring>(first.type)));
}

} // namespace Detail

bool CDuplicateNameCB::acceptDuplicate(CDynamicSettingsEngine&, const std::wstring&) { return true; }

// The "major.minor" form is what Detail::readVersion() takes apart again.
std::wstring CDynamicSettingsEngine::getVersionText() const {
    std::wostringstream os;
    os << getMajorVersion() << L'.' << getMinorVersion();
    return os.str();
}

// The declaration order matters: prefs, root and writer are destroyed in reverse, which writes the
// end tags from the inside out as the method returns. Stream errors are not tested here;
// writeFile() does that for its own stream.
COutStream& CDynamicSettingsEngine::write(COutStream& stream) {
    CXMLWriter writer(stream);
    writeXMLHeader(writer);
    CXMLElement root(writer, tag2Name(etVeltra));
    const CXMLAttributeList prefsAttributes = {makeAttribute(eaFormat, getFormat()),
                                               makeAttribute(eaVersion, getVersionText())};
    CXMLElement prefs(root, tag2Name(etPrefs), prefsAttributes, true);
    writeSettings(prefs);
    return stream;
}

// The target stays untouched until the final move, so a failure on the way leaves the old file as
// it was. Each failure after the temporary file exists deletes it before throwing.
void CDynamicSettingsEngine::writeFile(const std::wstring& path) {
    const size_t cut = path.find_last_of(L"\\/");
    // The temporary file goes into the target's own folder, so the final move stays a rename on
    // one volume: "C:\cfg\a.xml" gives "C:\cfg", and a bare "a.xml" gives ".".
    const std::wstring folder = cut == std::wstring::npos ? std::wstring(L".") : path.substr(0, cut);
    wchar_t temp[MAX_PATH + 1] = {0};
    // With 0 as the number, Windows picks a unique name and creates an empty file under it.
    if (GetTempFileNameW(folder.c_str(), L"stg", 0, temp) == 0) {
        const DWORD error = GetLastError();
        throw XExcSettings(QLN_HERE(kFunctionWriteFile), ::Error::msgOSFileCall,
                           Strings::chain("function", "GetTempFileNameW")("args", folder)(
                               "error", ::Error::COSErrMessage(error)));
    }
    bool written = false;
    {
        Streams::Detail::basic_ofstreamW<char> os(temp, std::ios_base::out | std::ios_base::trunc);
        if (os.is_open()) {
            try {
                write(os);
            } catch (...) {
                // Closed first, because Windows will not normally delete a file that is still
                // open.
                os.close();
                DeleteFileW(temp);
                throw;
            }
            // By default a stream records a failed write in its state instead of throwing, so
            // write() can return normally on a full disk. Flushing brings out buffered bytes
            // before the test, and the state is tested again after close(), which can fail as
            // well.
            os.flush();
            written = os.good();
            os.close();
            written = written && os.good();
        }
    }
    // Also reached when the stream could not be opened, since written is then still false.
    if (!written) {
        DeleteFileW(temp);
        throw XExcSettings(QLN_HERE(kFunctionWriteFile), ::Error::msgBadOutputStream,
                           Strings::chain("path_", std::wstring(temp)));
    }
    if (!MoveFileExW(temp, path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        // Saved before DeleteFileW, which may change the thread's last error.
        const DWORD error = GetLastError();
        DeleteFileW(temp);
        throw XExcSettings(QLN_HERE(kFunctionWriteFile), ::Error::msgOSFileCall,
                           Strings::chain("function", "MoveFileExW")("args", std::wstring(temp) + L", " + path)(
                               "error", ::Error::COSErrMessage(error)));
    }
}

// The inherited flag and the callback go through to the parser, which passes them to the adder
// with each entry.
void CDynamicSettingsEngine::readFile(const std::wstring& path, bool inherited, CDuplicateNameCB& callback) {
    Streams::Detail::basic_ifstreamW<char> is(path, std::ios_base::in);
    read(is, inherited, callback);
}

} // namespace Settings
