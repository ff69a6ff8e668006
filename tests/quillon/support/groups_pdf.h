#pragma once
// PDFs with and without transparency groups for the blending-colour-space
// tests, and what a saved file holds in its page groups.
#include <string>
#include <vector>

namespace qlntest {

struct CGroupsSpec {
    int pages = 2;  // page 1 has no /Group; page 2 << /S /Transparency /CS /DeviceRGB >>;
                    // page 3 and later a group without /CS
    bool softMaskImage = false;  // page 1 draws an RGB image with a gray soft mask
};
void writeGroupsPdf(const std::string& linuxPath, const CGroupsSpec& spec = {});

// One page's /Group as saved.
struct CPageGroup {
    bool present = false;
    bool indirect = false;
    std::string s;        // "/Transparency" or empty
    bool isolated = false;  // /I true
    std::string csName;   // the /CS name, or empty
    int csObject = 0;     // the object number of an indirect /CS, else 0
};

struct CGroupsReport {
    std::vector<CPageGroup> pages;
    int iccBasedArrays = 0;  // indirect [/ICCBased stream] arrays in the file
    int objects = 0;         // indirect objects in the file
    // Of the first ICC-based array: its profile bytes, /N and /Alternate.
    std::string iccBytes;
    int iccN = 0;
    std::string iccAlternate;
};
CGroupsReport readGroups(const std::string& linuxPath);

// An sRGB profile (lcms2) whose only description, en-US, is the given text.
void writeRgbProfile(const std::string& linuxPath, const wchar_t* description);

// What "qpdf --check" answers for a file: 0 when it is sound.
int qpdfCheck(const std::string& linuxPath);

} // namespace qlntest
