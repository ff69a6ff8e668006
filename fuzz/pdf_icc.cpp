// ICC profiles through the header and tag parser: the input is the profile.
// Every tag in the directory is read, then the values the model asks for.
#include "ContentsStreamAnalyse/PDFICCStream.h"

#include "fuzz_support.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpOnce();
    std::unique_ptr<CPDFICCStream> profile(GetICCStreamFromBuffer(reinterpret_cast<const char*>(data), size));
    if (!profile || !profile->IsValid())
        return 0;
    std::vector<uint32_t> signatures;
    for (const auto& tag : profile->GetTags())
        signatures.push_back(tag.first);
    for (uint32_t signature : signatures)
        profile->GetTag(signature);
    profile->GetDescription();
    profile->GetWhitePoint();
    profile->GetBlackPoint();
    std::string name;
    profile->GetColorSpaceSignature(&name);
    profile->GetNumColorComponents();
    profile->GetDigest();
    std::unique_ptr<CPDFICCStream> copy(profile->Clone());
    if (copy)
        copy->IsEqual(*profile);
    return 0;
}
