/*
 * Runs each test case in a freshly started embedded host and gives it short builders for Cos
 * objects, PDF files and ICC profiles. The fixture prepares a directory, starts the host with the
 * import table, and at the end closes the documents before it destroys the host. The Cos builders
 * call through the imported tables and so need the started host, while the profile builders only
 * put strings together. The two meet when a case wraps a profile string in a Cos stream.
 */
#pragma once
// An embedded host for the PDF model's tests, and synthetic ICC profiles.
#include "PIHeaders.h"
#include "host_imports.h"

#include "PDFEngine/PDFEngineError.h"

#include "documents.h"
#include "host.h"
#include "paths.h"
#include "pdf_factory.h"
#include "program_run.h"
#include "sandbox.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace csatest {

// The end marker has to stay last, so further tables go before it.
inline const PIImportRec kImports[] = {
    PI_IMPORT(Core, 0x40000),
    PI_IMPORT(AcroSupport, 0x50000),
    PI_IMPORT(ASExtra, 0x50000),
    PI_IMPORT(AcroView, 0x50000),
    PI_IMPORT(PDModel, 0x50000),
    PI_IMPORT(Cos, 0x50000),
    PI_IMPORT_END,
};

class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testsupport::freshDir("csa");
        host::Settings s;
        // The journal stays in memory, where journalHas can search it.
        s.values["host.journal"] = "memory";
        h = std::make_unique<host::Host>(s);
        // A fatal failure in SetUp makes gtest skip the test body, so no case runs against a host
        // that did not start.
        ASSERT_TRUE(testsupport::startTestExtension(*h, "Quillon", kImports));
    }
    void TearDown() override {
        // The documents are closed while their host still exists, so the order of these two lines
        // matters.
        hostpdf::closeAllDocuments();
        h.reset();
    }
    std::string linux(const std::string& name) const { return dir + "/" + name; }
    std::string windows(const std::string& name) const { return hostpdf::toWindowsPath(linux(name)); }
    // Widens byte by byte, which is right for plain ASCII paths only.
    std::wstring wide(const std::string& name) const {
        const std::string w = windows(name);
        return std::wstring(w.begin(), w.end());
    }
    // The file is written under its Linux path and opened under the Windows form of the same path,
    // which is what the host expects.
    PDDoc openPdf(const std::string& name, int pages = 1) {
        pdftest::writePdf(linux(name), pdftest::pages(pages));
        return hostpdf::pdDocOpen(windows(name), false);
    }
    PDDoc reopen(const std::string& name) { return hostpdf::pdDocOpen(windows(name), false); }
    bool journalHas(const std::string& text) const {
        for (const std::string& line : h->journalLines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    std::string dir;
    std::unique_ptr<host::Host> h;
};

inline ASAtom atom(const char* name) { return ASAtomFromString(name); }
inline CosObj name(CosDoc d, const char* n) { return CosNewName(d, false, atom(n)); }
inline CosObj integer(CosDoc d, int v) { return CosNewInteger(d, false, v); }
inline CosObj real(CosDoc d, float v) { return CosNewFloat(d, false, v); }
inline CosObj array(CosDoc d, std::initializer_list<CosObj> items, bool indirect = false) {
    CosObj a = CosNewArray(d, indirect, static_cast<ASInt32>(items.size()));
    ASInt32 i = 0;
    for (CosObj o : items)
        CosArrayPut(a, i++, o);
    return a;
}
inline CosObj reals(CosDoc d, std::initializer_list<float> values) {
    CosObj a = CosNewArray(d, false, static_cast<ASInt32>(values.size()));
    ASInt32 i = 0;
    for (float v : values)
        CosArrayPut(a, i++, real(d, v));
    return a;
}
inline CosObj dict(CosDoc d, std::initializer_list<std::pair<const char*, CosObj>> entries, bool indirect = false) {
    CosObj o = CosNewDict(d, indirect, static_cast<ASInt32>(entries.size()));
    for (const auto& e : entries)
        CosDictPut(o, atom(e.first), e.second);
    return o;
}
inline CosObj stream(CosDoc d, const std::string& bytes, std::initializer_list<std::pair<const char*, CosObj>> entries) {
    CosObj attrs = dict(d, entries);
    ASStm stm = ASMemStmRdOpen(bytes.data(), static_cast<ASUns32>(bytes.size()));
    // Streams are made indirect, unlike the default of the other builders, because PDF has no
    // direct streams.
    CosObj s = CosNewStream(d, true, stm, 0, false, attrs, CosNewNull(), -1);
    ASStmClose(stm);
    return s;
}
inline std::string streamBytes(CosObj s) {
    std::string out;
    ASStm stm = CosStreamOpenStm(s, 2);
    // A stream that cannot be opened gives an empty string, just like one without data.
    if (!stm)
        return out;
    char buf[4096];
    ASUns32 n;
    while ((n = ASStmRead(buf, 1, sizeof buf, stm)) > 0)
        out.append(buf, n);
    ASStmClose(stm);
    return out;
}

// qpdf's own structural check of a written file: its messages, empty when it passed.
inline std::string qpdfCheck(const std::string& linuxPath) {
    const testsupport::ProgramRun run =
        testsupport::runProgram({"/usr/bin/qpdf", "--check", linuxPath}, linuxPath + ".out", linuxPath + ".err");
    // qpdf also exits with a nonzero status for mere warnings, so a file with warnings does not
    // pass.
    return run.status == 0 ? std::string() : "status " + std::to_string(run.status) + ": " + run.out + run.err;
}

// The code of the PDFAPI_EXCEPTION that f throws, 0 when none.
inline uint32_t failCode(const std::function<void()>& f) {
    // Other exception types pass through and fail the test.
    try {
        f();
    } catch (const PDFAPI_EXCEPTION& e) {
        return e.getErrorCode();
    }
    return 0;
}

// ---- ICC profiles written byte by byte

inline void put32(std::string& s, uint32_t v) {
    // The highest byte goes first, as ICC files need it: 0x02100000 is written as 02 10 00 00.
    for (int i = 3; i >= 0; --i)
        s.push_back(static_cast<char>(v >> (8 * i)));
}
inline void put16(std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v >> 8));
    s.push_back(static_cast<char>(v));
}
// Reads exactly four characters, so shorter names are padded with spaces, as in "RGB ". The casts
// through uint8_t keep a negative char from spreading its sign into the higher bytes.
inline uint32_t sig(const char* s) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

struct Tag {
    const char* signature;
    std::string data; // type signature, reserved bytes and value
    // 0 writes the real size of the data into the tag table; another value is written in its
    // place.
    uint32_t sizeOverride = 0;
};

inline std::string tagData(const char* type, const std::string& value) {
    std::string s;
    put32(s, sig(type));
    put32(s, 0);
    return s + value;
}
inline std::string descTag(const std::string& text, uint32_t count = 0xffffffff) {
    std::string v;
    // The default count includes the closing zero byte, so the text Lab gives 4.
    put32(v, count == 0xffffffff ? static_cast<uint32_t>(text.size() + 1) : count);
    v += text;
    v.push_back('\0');
    return tagData("desc", v);
}
inline std::string xyzTag(int32_t x, int32_t y, int32_t z) {
    std::string v;
    put32(v, static_cast<uint32_t>(x));
    put32(v, static_cast<uint32_t>(y));
    put32(v, static_cast<uint32_t>(z));
    return tagData("XYZ ", v);
}

// A profile: header, tag table and the tags' data, each at a 4-byte boundary.
inline std::string profile(const char* colourSpace, const std::vector<Tag>& tags, const char* pcs = "XYZ ",
                           uint32_t countOverride = 0xffffffff) {
    std::string header;
    std::string body;
    std::vector<std::array<uint32_t, 3>> table;
    // The data starts behind the 128-byte header, the 4-byte tag count and 12 bytes for each tag.
    // Two tags give 128 + 4 + 24 = 156.
    uint32_t offset = 128 + 4 + 12 * static_cast<uint32_t>(tags.size());
    for (const Tag& t : tags) {
        // The table records the size before padding, while the offset moves on by the padded size.
        table.push_back({sig(t.signature), offset, t.sizeOverride ? t.sizeOverride : static_cast<uint32_t>(t.data.size())});
        std::string d = t.data;
        while (d.size() % 4)
            d.push_back('\0');
        body += d;
        offset += static_cast<uint32_t>(d.size());
    }
    const uint32_t total = offset;
    put32(header, total);
    put32(header, sig("lcms"));
    put32(header, 0x02100000);
    put32(header, sig("mntr"));
    put32(header, sig(colourSpace));
    put32(header, sig(pcs));
    for (uint16_t v : {2008, 11, 27, 11, 49, 54})
        put16(header, v);
    put32(header, sig("acsp"));
    // Forty bytes are set so far. The offsets in the table count on a header of exactly 128.
    while (header.size() < 128)
        header.push_back('\0');
    std::string p = header;
    put32(p, countOverride == 0xffffffff ? static_cast<uint32_t>(tags.size()) : countOverride);
    for (const auto& e : table)
        for (uint32_t v : e)
            put32(p, v);
    return p + body;
}

// The tests' RGB profile: 'acsp', a 'desc' and a 'wtpt' tag.
inline std::string rgbProfile(const char* colourSpace = "RGB ") {
    return profile(colourSpace, {{"desc", descTag("Test RGB")}, {"wtpt", xyzTag(0xF6D6, 0x10000, 0xD32D)}});
}

} // namespace csatest
