#pragma once
// The "Metadata" stream an ICCBased space may carry: it contributes to the
// digest whether the stream is encoded by a named filter.
#include "ContentsStreamAnalyse/PDFDocumentObjekt.h"

class CPDFMetaData : public CPDFDocumentObjekt {
public:
    CPDFMetaData(void* context, CosObj stream);
    bool AddToDigest(MD5::CDigest& digest) override;

    CosObj GetCosObj() const { return m_CosObj; }
    bool hasFilter() const { return m_HasFilter; }

private:
    CosObj m_CosObj;
    bool m_HasFilter = false;
};

// A new metadata object for a Cos stream, null for any other object.
CPDFMetaData* GetPDFMetaDataFromCosObj(void* context, CosObj obj);
