#pragma once
// Cos objects over qpdf. A Cos object is two 32-bit words: the Cos document
// handle and the object's number in that document's table; {0,0} is the null
// object. Indirect objects keep one number for their life, so the same
// object always gives the same pair.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

namespace hostpdf {

struct CosPair {
    uint32_t doc = 0;
    uint32_t id = 0;
    bool isNull() const { return doc == 0 && id == 0; }
};

enum CosType : int32_t {
    kCosNull = 0,
    kCosInteger = 1,
    kCosReal = 2,
    kCosBoolean = 3,
    kCosName = 4,
    kCosString = 5,
    kCosDict = 6,
    kCosArray = 7,
    kCosStream = 8,
};

// Documents: a QPDF (with the bytes it was read from, which qpdf reads
// lazily) and its object table.
uint32_t cosDocAdopt(std::shared_ptr<QPDF> qpdf, std::shared_ptr<const std::string> source = {});
uint32_t cosDocCreate();  // an empty object store (FDF documents, tests)
void cosDocClose(uint32_t doc);  // raises 2 while a PDF document owns it
bool cosDocValid(uint32_t doc);
QPDF& cosDocQpdf(uint32_t doc);
std::shared_ptr<QPDF> cosDocQpdfShared(uint32_t doc);
// The bytes the document was read from (none for one made in memory).
std::shared_ptr<const std::string> cosDocSource(uint32_t doc);
// The PDF document the Cos document belongs to (0 for a bare one) and what
// runs when one of its objects is written.
void cosDocBind(uint32_t doc, uint32_t pddoc, std::function<void()> onWrite);
uint32_t cosDocOwner(uint32_t doc);
void cosDocRelease(uint32_t doc);  // drops it whatever owns it (the PDF layer)
// Drops every Cos document left, at the host's end: one a plug-in never
// closed (an export) would otherwise outlive the host, reachable from the
// next one in the process, and be destroyed after qpdf at the process's exit.
void cosDocReleaseAll();
CosPair cosDocGetRoot(uint32_t doc);

// Bridges for the PDF layer and the optimizer.
CosPair cosWrap(uint32_t doc, QPDFObjectHandle h);
QPDFObjectHandle cosUnwrap(CosPair obj);  // raises 3 for a stale pair

int32_t cosType(CosPair obj);  // never raises; invalid pairs are type 0
bool cosIsIndirect(CosPair obj);
uint32_t cosGetDoc(CosPair obj);
bool cosEqual(CosPair a, CosPair b);
uint32_t cosHash(CosPair obj);

CosPair cosNewInteger(uint32_t doc, bool indirect, int32_t value);
CosPair cosNewReal(uint32_t doc, bool indirect, double value);
CosPair cosNewBoolean(uint32_t doc, bool indirect, bool value);
CosPair cosNewName(uint32_t doc, bool indirect, const std::string& name);
CosPair cosNewString(uint32_t doc, bool indirect, const std::string& bytes);
CosPair cosNewArray(uint32_t doc, bool indirect);
CosPair cosNewDict(uint32_t doc, bool indirect);
// Data is taken now; encode compresses it with /FlateDecode when the
// attributes name that filter. The attributes become the live dictionary.
CosPair cosNewStream(uint32_t doc, bool indirect, const std::string& data, bool encode, CosPair attrs,
                     CosPair encodeParams);

int32_t cosIntegerValue(CosPair obj);
double cosFloatValue(CosPair obj);
bool cosBooleanValue(CosPair obj);
std::string cosNameValue(CosPair obj);  // without the slash
// Owned by the object's table entry until the document closes.
const std::string& cosStringValue(CosPair obj);

int32_t cosArrayLength(CosPair arr);
CosPair cosArrayGet(CosPair arr, int32_t index);
void cosArrayPut(CosPair arr, int32_t index, CosPair value);
void cosArrayInsert(CosPair arr, int32_t index, CosPair value);
void cosArrayRemoveNth(CosPair arr, int32_t index);

CosPair cosDictGet(CosPair dict, const std::string& key);
void cosDictPut(CosPair dict, const std::string& key, CosPair value);
bool cosDictKnown(CosPair dict, const std::string& key);
void cosDictRemove(CosPair dict, const std::string& key);
// Answers false when the procedure stopped the walk.
bool cosDictEnum(CosPair dict, const std::function<bool(const std::string& key, CosPair value)>& proc);

CosPair cosStreamDict(CosPair stream);
// Decoded (or, with decoded false, the stored bytes); none when the data
// cannot be decoded.
std::optional<std::string> cosStreamData(CosPair stream, bool decoded);
int32_t cosStreamLength(CosPair stream);

// The text a real number is written with: no locale, at most six
// significant digits, no exponent, trailing zeros dropped.
std::string cosRealText(double value);

} // namespace hostpdf

namespace hostpdf {

// The catalogue a Cos document is written with (FDF documents have their own).
void cosDocSetRoot(uint32_t doc, CosPair root);
// The document as a file of its own: header line, a binary comment, every
// object reachable from the root (the root is object 1), a cross-reference
// table for offsets counted from `base`, trailer, startxref, %%EOF.
std::string cosDocSerialize(uint32_t doc, const std::string& header, size_t base = 0);

} // namespace hostpdf
