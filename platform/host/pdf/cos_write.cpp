// Writing a Cos document as a file of its own (FDF): qpdf's writer always
// writes a PDF header and its own numbering, so this is ours.
#include <cstdio>
#include <deque>
#include <map>

#include "cos.h"
#include "errors.h"

namespace hostpdf {
namespace {

// Objects get numbers in the order they are first referred to and are written in that same order:
// number() gives out the next number and queues the object in one step, so the queue and the
// numbering cannot drift apart.
class Serializer {
public:
    explicit Serializer(QPDFObjectHandle root) { number(root); }

    std::string run(const std::string& header, size_t base) {
        std::string out = header + "\n%\xE2\xE3\xCF\xD3\n";
        std::vector<size_t> offsets;
        // Writing a body can queue further objects, so the loop runs until the queue is empty.
        // Cycles end because number() queues an object once.
        while (!pending_.empty()) {
            QPDFObjectHandle h = pending_.front();
            pending_.pop_front();
            // The offset is taken before the object's text is added. With the header %FDF-1.2 and
            // base 0, the first object starts at 8 + 1 + 6 = 15.
            offsets.push_back(base + out.size());
            out += std::to_string(offsets.size()) + " 0 obj\n" + body(h) + "\nendobj\n";
        }
        size_t xref = base + out.size();
        out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
        char line[32];
        for (size_t off : offsets) {
            // A cross-reference entry must be exactly 20 bytes, so the space before the newline
            // counts.
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
            out += line;
        }
        // /Size counts the free entry 0 too: three objects give 4.
        out += "trailer\n<< /Root 1 0 R /Size " + std::to_string(offsets.size() + 1) + " >>\nstartxref\n" +
               std::to_string(xref) + "\n%%EOF\n";
        return out;
    }

private:
    int number(QPDFObjectHandle h) {
        auto it = numbers_.find(h.getObjGen());
        if (it != numbers_.end()) return it->second;
        int n = static_cast<int>(numbers_.size()) + 1;
        numbers_[h.getObjGen()] = n;
        pending_.push_back(h);
        return n;
    }

    std::string body(QPDFObjectHandle h) {
        if (!h.isStream()) return value(h, true);
        std::shared_ptr<Buffer> raw = h.getRawStreamData();
        // The copy lets /Length be set to the stored size without changing the live dictionary.
        // The filters stay, since the data is written undecoded.
        QPDFObjectHandle dict = h.getDict().shallowCopy();
        dict.replaceKey("/Length", QPDFObjectHandle::newInteger(static_cast<long long>(raw->getSize())));
        return value(dict, true) + "\nstream\n" +
               std::string(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize()) + "\nendstream";
    }

    // top: the object itself rather than a reference to it.
    std::string value(QPDFObjectHandle h, bool top = false) {
        if (!top && h.isIndirect()) {
            // Tested before number(), which would otherwise queue an object for it.
            if (h.isNull()) return "null";  // a reference to nothing
            return std::to_string(number(h)) + " 0 R";
        }
        if (h.isArray()) {
            std::string s = "[";
            for (QPDFObjectHandle item : h.aitems()) s += " " + value(item);
            return s + " ]";
        }
        if (h.isDictionary()) {
            std::string s = "<<";
            for (const std::string& key : h.getKeys())
                s += " " + QPDFObjectHandle::newName(key).unparse() + " " + value(h.getKey(key));
            return s + " >>";
        }
        // An indirect stream has already left as a reference, and body() unpacks a top one.
        if (h.isStream()) raise(hostErrDirectStream, "a stream inside an object");
        return h.unparse();
    }

    std::map<QPDFObjGen, int> numbers_;
    std::deque<QPDFObjectHandle> pending_;
};

} // namespace

void cosDocSetRoot(uint32_t doc, CosPair root) {
    QPDFObjectHandle h = cosUnwrap(root);
    if (root.doc != doc) raise(hostErrOtherDocument);
    if (!h.isDictionary()) raise(hostErrExpectedDict);
    // cosDocSerialize refuses a direct root, because the trailer must refer to it by number.
    if (!h.isIndirect()) h = cosDocQpdf(doc).makeIndirectObject(h);
    cosDocQpdf(doc).getTrailer().replaceKey("/Root", h);
}

std::string cosDocSerialize(uint32_t doc, const std::string& header, size_t base) {
    QPDFObjectHandle root = cosDocQpdf(doc).getTrailer().getKey("/Root");
    if (!root.isDictionary() || !root.isIndirect()) raise(hostErrExpectedDict, "the Cos document has no root");
    // A stream whose data cannot be read fails the write, not the host.
    return failingAs(hostErrWriteError, "the Cos document cannot be written",
                     [&] { return Serializer(root).run(header, base); });
}

} // namespace hostpdf
