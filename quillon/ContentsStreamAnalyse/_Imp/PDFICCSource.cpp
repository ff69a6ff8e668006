/*
 * Gives an ICC profile's bytes one positioned-read interface, whether they sit in memory, in a
 * file, in a temporary file or in a stream of a PDF document. Read opens the source when needed
 * and works on whatever GetStream returns, so the sources differ only in how they open, close and
 * rewind. A failed read or seek leaves as a CICCSignal. Each source can also write itself into a
 * document as a new Flate-encoded stream, with a null object standing for failure.
 */
#include "ContentsStreamAnalyse/PDFICCSource.h"

#include "PDFEngine/PDFEngineHostAccess.h"

#include "PDFCosUtil.h"

namespace {

[[noreturn]] void signalRead() { throw CICCSignal{1}; }

CosObj flateAttributes(CosDoc doc) { return CosNewDict(doc, false, 1); }

} // namespace

// An offset of -1 continues where the last read ended; other values are absolute. Without
// allowShort, fewer bytes than requested is a failure.
std::size_t CICCSourceStm::Read(char* buffer, std::size_t count, bool allowShort, int64_t offset) {
    Open();
    std::istream& stream = GetStream();
    if (offset != -1) {
        // seekg does nothing while failbit is set, so flags from an earlier read must go first.
        stream.clear();
        stream.seekg(std::streamoff(offset), std::ios_base::beg);
        if (stream.fail() || stream.bad())
            signalRead();
    }
    stream.read(buffer, static_cast<std::streamsize>(count));
    // Hitting the end sets failbit as well as eofbit, so this test has to precede the general
    // failure check. Asking for 4096 with 100 left returns 100, and the next call returns 0.
    if (allowShort && stream.eof()) {
        const std::size_t n = static_cast<std::size_t>(stream.gcount());
        stream.clear();
        return n;
    }
    if (stream.fail() || stream.bad())
        signalRead();
    return count;
}

// Moves relative to the current position and does not open the source, so a Read must come first.
void CICCSourceStm::Seek(int64_t count) {
    std::istream& stream = GetStream();
    stream.seekg(std::streamoff(count), std::ios_base::cur);
    if (stream.fail() || stream.bad())
        signalRead();
}

// ---- buffer

CICCBufferStm::CICCBufferStm(const char* bytes, std::size_t length)
    : m_Stream(std::string(bytes ? bytes : "", bytes ? length : 0), std::ios_base::in | std::ios_base::binary) {}

CICCBufferStm::CICCBufferStm(const CICCBufferStm& other)
    : CICCSourceStm(), m_Stream(other.m_Stream.str(), std::ios_base::in | std::ios_base::binary) {}

void CICCBufferStm::Reopen() {
    m_Stream.clear();
    m_Stream.seekg(0);
}

CosObj CICCBufferStm::CreateCosStream(CosDoc doc) {
    const std::string bytes = m_Stream.str();
    if (bytes.empty())
        return PDFCos::null();
    return PDFCos::newFlateStream(doc, bytes, flateAttributes(doc));
}

// ---- file

CICCFileStm::CICCFileStm(const std::wstring& path) : m_Path(path) { Open(); }

// Opens its own handle on the same path, which keeps the two read positions independent.
CICCFileStm::CICCFileStm(const CICCFileStm& other) : CICCSourceStm(), m_Path(other.m_Path) { Open(); }

// A failed open is not reported here; it surfaces as a signal from the next Read.
void CICCFileStm::Open() {
    if (!m_Stream.is_open())
        m_Stream.open(m_Path, std::ios_base::in | std::ios_base::binary);
}

void CICCFileStm::Close() {
    if (m_Stream.is_open())
        m_Stream.close();
    m_Stream.clear();
}

void CICCFileStm::Reopen() {
    Close();
    Open();
}

CosObj CICCFileStm::CreateCosStream(CosDoc doc) {
    CosObj result = PDFCos::null();
    const ASFileSys fileSys = PDFEngine::getDefaultFileSys();
    const ASPathName path = PDFEngine::createAcrobatPathName(fileSys, m_Path);
    if (!path)
        return result;
    ASFile file = 0;
    DURING
        if (ASFileSysOpenFile(fileSys, path, 1, &file) == 0 && file) {
            const ASStm stm = ASFileStmRdOpen(file, 0);
            if (stm) {
                result = CosNewStream(doc, true, stm, 0, true, flateAttributes(doc), PDFCos::null(), -1);
                ASStmClose(stm);
            }
        }
    HANDLER
        result = PDFCos::null();
    END_HANDLER
    if (file)
        ASFileClose(file);
    ASFileSysReleasePath(fileSys, path);
    return result;
}

// ---- temporary file

CICCTempFileStm::CICCTempFileStm(const std::wstring& path)
    : CICCFileStm(path), m_TempFile(std::make_shared<FileSys::CTempFile>(FileSys::CFileSpec(std::wstring(path)))) {}

// Copies share ownership of the temporary file, so it stays until the last of them is destroyed.
CICCTempFileStm::CICCTempFileStm(const CICCTempFileStm& other) : CICCFileStm(other), m_TempFile(other.m_TempFile) {}

CICCTempFileStm::~CICCTempFileStm() {
    // The file must be closed before its last owner deletes it.
    Close();
    m_TempFile.reset();
}

// ---- document stream

CICCASStream::CICCASStream(CosObj obj, bool decoded) : m_CosObj(obj), m_Decoded(decoded) { Open(); }

CICCASStream::CICCASStream(const CICCASStream& other)
    : CICCSourceStm(), m_CosObj(other.m_CosObj), m_Decoded(other.m_Decoded) {
    Open();
}

void CICCASStream::Open() {
    if (!m_Stream.is_open())
        m_Stream.open(m_CosObj, mode());
}

void CICCASStream::Close() {
    m_Stream.close();
    m_Stream.clear();
}

void CICCASStream::Reopen() {
    Close();
    Open();
}

CosObj CICCASStream::CreateCosStream(CosDoc doc) {
    if (PDFCos::type(m_CosObj) != PDFCos::c_Stream)
        return PDFCos::null();
    const ASStm stm = CosStreamOpenStm(m_CosObj, 2);
    if (!stm)
        return PDFCos::null();
    CosObj result = PDFCos::null();
    // A host exception becomes a null result here, so control still reaches the ASStmClose below.
    DURING
        result = CosNewStream(doc, true, stm, 0, true, flateAttributes(doc), PDFCos::null(), -1);
    HANDLER
        result = PDFCos::null();
    END_HANDLER
    ASStmClose(stm);
    return result;
}
