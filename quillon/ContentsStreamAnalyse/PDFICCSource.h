#pragma once
// Byte sources of ICC profiles: a memory buffer, a file, a temporary file
// shared by clones, and the profile stream of an open document read
// through a block-keeping stream buffer, so that the parser can seek freely
// in a stream that the host reads only forward.
#include "PIHeaders.h"

#include "FileSys/FileSysOperations.h"
#include "XML/StreamsFileStreamW.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

// The failure signal of the ICC classes (1 read or seek, 2 unusable
// named-colour tag, 3 no 'acsp', 4 impossible tag count, 5 write). It is
// thrown and caught only inside them.
struct CICCSignal {
    unsigned code;
};

namespace PDFStream {

// Why a Cos stream buffer failed: 2 the host answered no stream, 3 a seek
// the open mode does not allow. Kept for diagnosis; the buffer itself
// reports failure through its return values.
struct TExcp {
    int code;
};

template <class CharT = char, std::size_t BlockSize = 16384>
class basic_icosbuf : public std::basic_streambuf<CharT> {
    static_assert(sizeof(CharT) == 1, "Cos streams carry bytes");
    using Traits = std::char_traits<CharT>;

public:
    using int_type = typename Traits::int_type;
    using pos_type = typename Traits::pos_type;
    using off_type = typename Traits::off_type;

    // Mode bits: 1 read raw (undecoded) data, 4 nothing between streams.
    enum : int { c_Raw = 1, c_NoSeparator = 4 };

    basic_icosbuf() = default;
    ~basic_icosbuf() override { close(); }
    basic_icosbuf(const basic_icosbuf&) = delete;
    basic_icosbuf& operator=(const basic_icosbuf&) = delete;

    basic_icosbuf* open(CosObj obj, int mode) {
        close();
        m_Mode = mode;
        m_Streams.assign(1, obj);
        m_Open = true;
        return this;
    }
    bool is_open() const { return m_Open; }
    basic_icosbuf* close() {
        m_Blocks.clear();
        m_Streams.clear();
        m_Next = 0;
        m_Current = 0;
        closeHostStream();
        this->setg(nullptr, nullptr, nullptr);
        const bool was = m_Open;
        m_Open = false;
        return was ? this : nullptr;
    }
    // The code of the last failure (0 none).
    int lastError() const { return m_Error; }
    std::size_t blockCount() const { return m_Blocks.size(); }

protected:
    int_type underflow() override {
        if (this->gptr() && this->gptr() < this->egptr())
            return Traits::to_int_type(*this->gptr());
        // Blocks fill completely before the next one starts, so the byte at
        // a position is in block position / BlockSize.
        const off_type p = currentPosition();
        const std::size_t index = static_cast<std::size_t>(p / off_type(BlockSize));
        const std::size_t offset = static_cast<std::size_t>(p % off_type(BlockSize));
        if (!load(index) || offset >= m_Blocks[index]->used)
            return Traits::eof();
        m_Current = index;
        Block& b = *m_Blocks[index];
        this->setg(b.data, b.data + offset, b.data + b.used);
        return Traits::to_int_type(*this->gptr());
    }

    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
        if (!(which & std::ios_base::in) || dir == std::ios_base::end) {
            m_Error = 3;
            return pos_type(off_type(-1));
        }
        const off_type base = dir == std::ios_base::beg ? 0 : currentPosition();
        return seekpos(pos_type(base + off), which);
    }

    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
        const off_type p = off_type(pos);
        if (!(which & std::ios_base::in) || p < 0) {
            m_Error = 3;
            return pos_type(off_type(-1));
        }
        const std::size_t index = static_cast<std::size_t>(p / off_type(BlockSize));
        const std::size_t offset = static_cast<std::size_t>(p % off_type(BlockSize));
        if (!load(index) || offset > m_Blocks[index]->used)
            return pos_type(off_type(-1));
        m_Current = index;
        Block& b = *m_Blocks[index];
        this->setg(b.data, b.data + offset, b.data + b.used);
        return pos;
    }

private:
    struct Block {
        off_type position = 0;
        std::size_t used = 0;
        CharT data[BlockSize];
    };

    off_type currentPosition() const {
        if (!this->gptr() || m_Blocks.empty())
            return 0;
        return m_Blocks[m_Current]->position + off_type(this->gptr() - this->eback());
    }

    void closeHostStream() {
        if (m_HostStream) {
            ASStmClose(m_HostStream);
            m_HostStream = 0;
        }
    }

    // Loads until block index exists and is full, or the data ends; true
    // when the block exists.
    bool load(std::size_t index) {
        while (index >= m_Blocks.size() || m_Blocks[index]->used < BlockSize) {
            if (!m_Open || (m_Next >= m_Streams.size() && m_HostStream == 0))
                break;
            if (m_HostStream == 0) {
                const CosObj obj = m_Streams[m_Next];
                if (CosObjGetType(obj) != 8) {
                    ++m_Next;
                    continue;
                }
                m_HostStream = CosStreamOpenStm(obj, (m_Mode & c_Raw) ? 0 : 2);
                if (m_HostStream == 0) {
                    m_Error = 2;
                    m_Next = m_Streams.size();
                    break;
                }
            }
            // A block only once there is a stream to fill it.
            if (m_Blocks.empty() || m_Blocks.back()->used == BlockSize) {
                auto block = std::make_unique<Block>();
                block->position = m_Blocks.empty()
                                      ? 0
                                      : m_Blocks.back()->position + off_type(m_Blocks.back()->used);
                m_Blocks.push_back(std::move(block));
            }
            Block& last = *m_Blocks.back();
            const ASUns32 room = static_cast<ASUns32>(BlockSize - last.used);
            const ASUns32 got = ASStmRead(reinterpret_cast<char*>(last.data + last.used), 1, room, m_HostStream);
            last.used += got;
            if (got < room) {
                closeHostStream();
                ++m_Next;
                if (!(m_Mode & c_NoSeparator) && m_Next < m_Streams.size() && last.used < BlockSize)
                    last.data[last.used++] = CharT('\n');
            }
        }
        return index < m_Blocks.size();
    }

    int m_Mode = 0;
    bool m_Open = false;
    std::vector<CosObj> m_Streams;
    std::size_t m_Next = 0;
    ASStm m_HostStream = 0;
    std::vector<std::unique_ptr<Block>> m_Blocks;
    std::size_t m_Current = 0;
    int m_Error = 0;
};

template <class CharT = char>
class basic_icosstream : public std::basic_istream<CharT> {
public:
    basic_icosstream() : std::basic_istream<CharT>(nullptr) { this->init(&m_Buf); }
    basic_icosstream(CosObj obj, int mode) : basic_icosstream() { open(obj, mode); }

    void open(CosObj obj, int mode) {
        if (m_Buf.open(obj, mode) == nullptr)
            this->setstate(std::ios_base::failbit);
        else
            this->clear();
    }
    bool is_open() const { return m_Buf.is_open(); }
    void close() { m_Buf.close(); }
    basic_icosbuf<CharT>* rdbuf() const { return const_cast<basic_icosbuf<CharT>*>(&m_Buf); }

private:
    basic_icosbuf<CharT> m_Buf;
};

} // namespace PDFStream

class CICCSourceStm {
public:
    CICCSourceStm() = default;
    CICCSourceStm(const CICCSourceStm&) = delete;
    CICCSourceStm& operator=(const CICCSourceStm&) = delete;
    virtual ~CICCSourceStm() = default;

    virtual CICCSourceStm* Clone() const = 0;
    // The next read begins at offset 0.
    virtual void Reopen() = 0;
    virtual void Close() {}
    virtual void Open() {}
    // Reads count bytes at offset (-1: the current position); with
    // allowShort the bytes up to the end, otherwise a short read signals 1.
    virtual std::size_t Read(char* buffer, std::size_t count, bool allowShort, int64_t offset);
    virtual void Seek(int64_t count);
    virtual std::istream& GetStream() = 0;
    // A new indirect Flate stream with the bytes, or the null object.
    virtual CosObj CreateCosStream(CosDoc doc) = 0;
};

class CICCBufferStm : public CICCSourceStm {
public:
    CICCBufferStm(const char* bytes, std::size_t length);
    CICCBufferStm(const CICCBufferStm& other);

    CICCSourceStm* Clone() const override { return new CICCBufferStm(*this); }
    void Reopen() override;
    std::istream& GetStream() override { return m_Stream; }
    CosObj CreateCosStream(CosDoc doc) override;

private:
    std::istringstream m_Stream;
};

class CICCFileStm : public CICCSourceStm {
public:
    explicit CICCFileStm(const std::wstring& path);
    CICCFileStm(const CICCFileStm& other);

    CICCSourceStm* Clone() const override { return new CICCFileStm(*this); }
    void Reopen() override;
    void Close() override;
    void Open() override;
    std::istream& GetStream() override { return m_Stream; }
    CosObj CreateCosStream(CosDoc doc) override;
    const std::wstring& getPath() const { return m_Path; }

protected:
    Streams::Detail::basic_ifstreamW<char> m_Stream;
    std::wstring m_Path;
};

// A file that is deleted with the last source sharing it.
class CICCTempFileStm : public CICCFileStm {
public:
    explicit CICCTempFileStm(const std::wstring& path);
    CICCTempFileStm(const CICCTempFileStm& other);
    ~CICCTempFileStm() override;

    CICCSourceStm* Clone() const override { return new CICCTempFileStm(*this); }
    long useCount() const { return m_TempFile.use_count(); }

private:
    std::shared_ptr<FileSys::CTempFile> m_TempFile;
};

class CICCASStream : public CICCSourceStm {
public:
    CICCASStream(CosObj obj, bool decoded);
    CICCASStream(const CICCASStream& other);

    CICCSourceStm* Clone() const override { return new CICCASStream(*this); }
    void Reopen() override;
    void Close() override;
    void Open() override;
    std::istream& GetStream() override { return m_Stream; }
    CosObj CreateCosStream(CosDoc doc) override;
    CosObj getCosObj() const { return m_CosObj; }

private:
    int mode() const { return m_Decoded ? 4 : 5; }

    CosObj m_CosObj;
    bool m_Decoded;
    PDFStream::basic_icosstream<char> m_Stream;
};
