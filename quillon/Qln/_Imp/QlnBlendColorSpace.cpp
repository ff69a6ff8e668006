/*
 * Gives the transparency groups of a document one common blending colour space and saves the
 * result under a new path. The page loop in setBlendColorSpace edits the open document in place,
 * taking the space from a CBlendSpace that is made for the first object and reused for the rest.
 * Device names map straight to a component count; another name is treated as a profile
 * description, for which the host's colour engine supplies the bytes. Errors raised by the host
 * end in m_LastError and a false result.
 */
#include "Qln/QlnBlendColorSpace.h"
#include "Qln/QlnOptimizer.h"

#include "ContentsStreamAnalyse/PDFColorSpace.h"
#include "ContentsStreamAnalyse/PDFColorSpaceCIE.h"
#include "PDFEngine/PDFDocumentHandler.h"
#include "PDFEngine/PDFEngineHostAccess.h"

#include "Error/ErrorAssert.h"
#include "FileSys/FileSysFileSpec.h"

#include <cstring>
#include <memory>

namespace Qln {
namespace {

enum : ASInt32 { c_CosName = 4, c_CosDict = 6 };

struct CBlendAtoms {
    ASAtom type, s, subtype, page, form, group, transparency, cs, i;
};

// The atoms are looked up once, on the first call. The initialisers are matched to the members by
// position, so both lists must keep the same order.
const CBlendAtoms& blendAtoms() {
    static const CBlendAtoms atoms{
        ASAtomFromString("Type"),  ASAtomFromString("S"),     ASAtomFromString("Subtype"),
        ASAtomFromString("Page"),  ASAtomFromString("Form"),  ASAtomFromString("Group"),
        ASAtomFromString("Transparency"), ASAtomFromString("CS"), ASAtomFromString("I"),
    };
    return atoms;
}

// The type is tested first, so CosNameValue is asked only of a real name; an entry of another type
// simply compares as false.
bool isNameOf(CosObj obj, ASAtom name) { return CosObjGetType(obj) == c_CosName && CosNameValue(obj) == name; }
bool isDict(CosObj obj) { return CosObjGetType(obj) == c_CosDict; }

// The colour engine's string and profile, released on every way out.
struct CColourString {
    ACString handle = 0;
    ~CColourString() {
        if (handle)
            ACUnReferenceString(handle);
    }
};

struct CColourProfile {
    ACProfile handle = 0;
    ~CColourProfile() {
        if (handle)
            ACUnReferenceProfile(handle);
    }
};

std::string hostErrorText(ASErrorCode code) {
    char buffer[500] = {};
    // The buffer starts zeroed and the length is bounded by its size, so the text ends inside the
    // 500 characters even if no terminator was written.
    ASGetErrorString(code, buffer, sizeof buffer);
    return std::string(buffer, strnlen(buffer, sizeof buffer));
}

// The one colour space every group gets, written into the document on first use.
class CBlendSpace {
public:
    // An index outside the list yields an empty name. That matches no device space and so takes
    // the profile branch with an empty description.
    CBlendSpace(const CCommandParamList& list, int32_t index) {
        const std::string name = list.getName(index);
        if (name == "DeviceCMYK")
            m_Space.reset(GetPDFColorSpaceFromComponents(4));
        else if (name == "DeviceRGB")
            m_Space.reset(GetPDFColorSpaceFromComponents(3));
        else if (name == "DeviceGray")
            m_Space.reset(GetPDFColorSpaceFromComponents(1));
        else {
            // The host's own description: one the code page cannot hold is still found.
            const std::vector<char> bytes = getICCStmBufferFromACProfile(
                Encoding::convert<Encoding::utf8string>(PDFEngine::fromUTF16(list.getUnicodeName(index))));
            m_Space.reset(GetPDFColorSpaceFromICCProfile(bytes.data(), bytes.size(), -1, nullptr, {}));
            // Only a profile-based space sets this; device spaces are written with the flag false.
            m_Indirect = true;
        }
    }

    void putInto(CosObj group, CosDoc doc) {
        // Type 0 is the null object: the space has not been written to the document yet. Once it
        // has an object, later groups reuse it, so a profile is not embedded again for every page.
        if (CosObjGetType(m_Space->GetCosObj()) == 0)
            m_Space->WriteAsCM(doc, m_Indirect, false);
        CosDictPut(group, blendAtoms().cs, m_Space->GetCosObj());
    }

private:
    std::unique_ptr<CPDFColorSpace> m_Space;
    bool m_Indirect = false;
};

} // namespace

std::vector<char> getICCStmBufferFromACProfile(const Encoding::utf8string& description) {
    static const char* const function = "Qln::getICCStmBufferFromACProfile";
    std::vector<char> buffer;
    const std::u16string units = PDFEngine::toUTF16(Encoding::convert<std::wstring>(description));
    // Both holders stand outside the try block, so whatever was obtained before a failing step is
    // still released when the function returns.
    CColourString string;
    CColourProfile profile;
    try {
        // The steps build on each other: text to string, string to profile, profile to size, size
        // to buffer, and then the data. A failure before the resize returns an empty buffer; one
        // in the last step returns the full size, with zeros where the engine wrote nothing.
        QLN_ASSERT(gAcroColorHFT, function);
        QLN_ASSERT(ACMakeString(units.c_str(), &string.handle) == 0, function);
        QLN_ASSERT(ACProfileFromDescription(string.handle, &profile.handle) == 0, function);
        ASUns32 size = 0;
        QLN_ASSERT(ACProfileSize(profile.handle, &size) == 0, function);
        buffer.resize(size);
        QLN_ASSERT(ACProfileData(profile.handle, buffer.data()) == 0, function);
    } catch (const Error::CException&) {
        // What was read stays: the colour space built from it reports the failure.
    }
    return buffer;
}

bool COptimizer::setBlendColorSpace(AVDoc avdoc, const std::wstring& resultPath, int32_t paramIndex) {
    static const char* const function = "Qln::COptimizer::setBlendColorSpace";
    m_LastError.clear();
    const CBlendAtoms& atoms = blendAtoms();
    DURING
        // Not owned: the document stays open in the host on every way out.
        CPDFDocumentHandler handler;
        handler.setDocument(AVDocGetPDDoc(avdoc), false);
        handler.setPageRange(0, -1);
        const CosDoc doc = handler.getCosDoc();
        // Made only when the first object has passed the type check, so a document without one
        // never asks the colour engine for a profile.
        std::unique_ptr<CBlendSpace> space;
        // The walk ends at the first object that is not a dictionary, so nextPage has to run
        // before currentPage is read again.
        for (CosObj object = handler.currentPage(); isDict(object); handler.nextPage(), object = handler.currentPage()) {
            const bool form = isNameOf(CosDictGet(object, atoms.subtype), atoms.form);
            if (!form && !isNameOf(CosDictGet(object, atoms.type), atoms.page))
                Error::assertionFailed(QLN_HERE(function), true, "0");
            if (!space)
                space = std::make_unique<CBlendSpace>(*this, paramIndex);
            const CosObj group = CosDictGet(object, atoms.group);
            // A form is changed only if its group already names a colour space; a form without one
            // is left as it is. A page, in contrast, always ends up with a group that has one.
            if (form) {
                if (isDict(group) && CosDictKnown(group, atoms.cs))
                    space->putInto(group, doc);
            } else if (isDict(group)) {
                space->putInto(group, doc);
            } else {
                // The new group is completed before it is attached to the page, so an error on the
                // way leaves the page without a half-filled group.
                const CosObj created = CosNewDict(doc, true, 1);
                CosDictPut(created, atoms.s, CosNewName(doc, false, atoms.transparency));
                CosDictPut(created, atoms.i, CosNewBoolean(doc, false, true));
                space->putInto(created, doc);
                CosDictPut(object, atoms.group, created);
            }
        }
        // A failed save is a failed run, with the host's reason.
        if (handler.saveAs(resultPath, CPDFDocumentHandler::c_SaveFull | CPDFDocumentHandler::c_SaveGarbage) !=
            CPDFDocumentHandler::c_Ok) {
            // The handler's own reason comes first. If it has none, a text naming the path takes
            // its place, so a failed save is not reported with an empty error.
            m_LastError = handler.getLastSaveError();
            if (m_LastError.empty())
                m_LastError = "The document could not be saved to " + FileSys::CFileSpec(resultPath).getNarrowPath();
            return false;
        }
    // Groups changed before the error stay changed in the open document; nothing is rolled back
    // here.
    HANDLER
        m_LastError = hostErrorText(ERRORCODE);
        return false;
    END_HANDLER
    return true;
}

} // namespace Qln
