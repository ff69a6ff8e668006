/*
 * Builds a small CMYK output profile with lcms2 and saves it to disk. The description goes in
 * first, then two lookup tables, one from CMYK to Lab and one back, each wrapped by addGrid in
 * curves that change nothing. lcms2 copies what a tag is given, so each piece is freed once
 * written.
 */
#include "icc_factory.h"

#include <stdexcept>

#include <lcms2.h>

namespace pdftest {

// Identity curves around a grid, as a v4 lookup table wants them.
static void addGrid(cmsPipeline* p, int in, int out, const cmsUInt16Number* table) {
    cmsToneCurve* identity = cmsBuildGamma(nullptr, 1.0);
    // One curve serves up to four channels; the stages copy it, so it is freed once at the end.
    cmsToneCurve* curves[4] = {identity, identity, identity, identity};
    cmsPipelineInsertStage(p, cmsAT_END, cmsStageAllocToneCurves(nullptr, in, curves));
    cmsPipelineInsertStage(p, cmsAT_END, cmsStageAllocCLut16bit(nullptr, 2, in, out, table));
    cmsPipelineInsertStage(p, cmsAT_END, cmsStageAllocToneCurves(nullptr, out, curves));
    cmsFreeToneCurve(identity);
}

// A small CMYK output profile: enough for lists, descriptions and parsers.
void writeCmykProfile(const std::string& linuxPath, const char* english, const wchar_t* german) {
    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(h, 4.3);
    cmsSetDeviceClass(h, cmsSigOutputClass);
    cmsSetColorSpace(h, cmsSigCmykData);
    cmsSetPCS(h, cmsSigLabData);
    cmsMLU* mlu = cmsMLUalloc(nullptr, 2);
    cmsMLUsetASCII(mlu, "en", "US", english);
    if (german) cmsMLUsetWide(mlu, "de", "DE", german);
    cmsWriteTag(h, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
    // Two-point grids: CMYK -> Lab (darker with more ink) and back.
    cmsUInt16Number toLab[16 * 3];
    for (int i = 0; i < 16; ++i) {
        int ink = ((i >> 3) & 1) + ((i >> 2) & 1) + ((i >> 1) & 1) + (i & 1);
        // Each bit of i is one ink, on or off: i = 10 has two, so L is 0xFFFF - 0x7FFE = 0x8001.
        // Four inks leave 3, so the value stays above zero.
        toLab[i * 3] = static_cast<cmsUInt16Number>(0xFFFF - ink * 0x3FFF);
        toLab[i * 3 + 1] = toLab[i * 3 + 2] = 0x8080;
    }
    cmsPipeline* a2b = cmsPipelineAlloc(nullptr, 4, 3);
    addGrid(a2b, 4, 3, toLab);
    cmsWriteTag(h, cmsSigAToB0Tag, a2b);
    cmsPipelineFree(a2b);
    cmsUInt16Number toCmyk[8 * 4];
    for (int i = 0; i < 8; ++i) {
        // The first input varies slowest, so the bit of value 4 is the high end of L: light
        // colours get no ink, dark ones full black.
        cmsUInt16Number k = (i & 4) ? 0 : 0xFFFF;
        toCmyk[i * 4] = toCmyk[i * 4 + 1] = toCmyk[i * 4 + 2] = 0;
        toCmyk[i * 4 + 3] = k;
    }
    cmsPipeline* b2a = cmsPipelineAlloc(nullptr, 3, 4);
    addGrid(b2a, 3, 4, toCmyk);
    cmsWriteTag(h, cmsSigBToA0Tag, b2a);
    cmsPipelineFree(b2a);
    if (!cmsSaveProfileToFile(h, linuxPath.c_str())) throw std::runtime_error("cannot write " + linuxPath);
    cmsCloseProfile(h);
}

} // namespace pdftest
