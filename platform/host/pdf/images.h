#pragma once
// The optimizer's image pass: inline images made into image objects, then
// 8-bit Gray, RGB and CMYK images (device or ICC-based, stored raw or with
// Flate, LZW, RunLength or an ASCII filter) recompressed as JPEG where that
// is smaller than their lossless form.
#include <cstddef>

class QPDF;

namespace hostpdf {

struct OptimizerRecord;

struct ImagePassCounts {
    size_t inlineConverted = 0;  // inline images that became image objects
    size_t recompressed = 0;     // image objects now stored as JPEG
};

// Makes each inline image of every page and form that the record's image
// settings would act on into an image object the content draws instead.
// Content that holds no inline image is neither parsed nor rewritten; an
// inline image that does not decode to its full size stays inline.
size_t convertInlineImages(QPDF& q, const OptimizerRecord& rec);

// Recompresses the image objects the record's settings name. Soft masks and
// explicit masks stay lossless, so does an image masked by a colour key,
// and an image keeps its lossless form where the JPEG would not be smaller.
size_t recompressImages(QPDF& q, const OptimizerRecord& rec);

// Both, the inline images first unless the record keeps them inline.
ImagePassCounts optimizeImages(QPDF& q, const OptimizerRecord& rec);

} // namespace hostpdf
