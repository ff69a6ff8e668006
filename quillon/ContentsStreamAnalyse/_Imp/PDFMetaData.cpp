/*
 * Reduces a metadata stream to one fact, whether its Filter entry names at least one filter, and
 * feeds that fact to an MD5 digest as a single byte.
 */
#include "ContentsStreamAnalyse/PDFMetaData.h"

#include "PDFCosUtil.h"

CPDFMetaData::CPDFMetaData(void* context, CosObj stream) : CPDFDocumentObjekt(context), m_CosObj(stream) {
    static const ASAtom filter = ASAtomFromString("Filter");
    if (!CosDictKnown(stream, filter))
        return;
    const CosObj value = CosDictGet(stream, filter);
    if (PDFCos::type(value) == PDFCos::c_Name) {
        m_HasFilter = true;
    } else if (PDFCos::type(value) == PDFCos::c_Array) {
        const ASInt32 n = CosArrayLength(value);
        // An array counts only when it holds a name: an empty one leaves m_HasFilter as it was,
        // and the loop stops at the first name found.
        for (ASInt32 i = 0; i < n && !m_HasFilter; ++i)
            m_HasFilter = PDFCos::type(CosArrayGet(value, i)) == PDFCos::c_Name;
    }
}

bool CPDFMetaData::AddToDigest(MD5::CDigest& digest) {
    const unsigned char b = m_HasFilter ? 1 : 0;
    digest.update(&b, 1);
    return true;
}

CPDFMetaData* GetPDFMetaDataFromCosObj(void* context, CosObj obj) {
    return PDFCos::type(obj) == PDFCos::c_Stream ? new CPDFMetaData(context, obj) : nullptr;
}
