/*
 * A stream buffer over a C FILE, with thin input and output streams on top. The stream's open
 * picks a stdio mode and has the buffer open the file; from then on reads refill one 4096-byte
 * array through underflow, and writes gather in another that overflow, sync, a seek or close hands
 * to fwrite. Both directions share one file position, so pending output is written out before a
 * read refill or a seek. A failed open or close shows up as failbit on the stream.
 */
#pragma once
// File streams opened by a wide (Windows-form) path through the CRT's
// sharing open. The open mode, without its at-end bit, selects the stdio
// mode of the standard table; any other combination and an empty path
// fail to open. Bytes pass unchanged in both directions: writers put
// "\r\n" themselves and readers strip it.
#include <windows.h>
#include <share.h>

#include <cstdio>
#include <ios>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>

namespace Streams {
namespace Detail {

// The stdio mode of an open mode, or null when the combination has none.
inline const wchar_t* stdioMode(std::ios_base::openmode mode) {
    using std::ios_base;
    // The at-end bit has no stdio counterpart; open acts on it with a seek. For example in | ate
    // looks up as in and gives "r".
    const ios_base::openmode m = mode & ~ios_base::ate;
    struct Row {
        ios_base::openmode mode;
        const wchar_t* text;
    };
    static const Row rows[] = {
        {ios_base::in, L"r"},
        {ios_base::out, L"w"},
        {ios_base::out | ios_base::trunc, L"w"},
        {ios_base::out | ios_base::app, L"a"},
        {ios_base::app, L"a"},
        {ios_base::in | ios_base::out, L"r+"},
        {ios_base::in | ios_base::out | ios_base::trunc, L"w+"},
        {ios_base::in | ios_base::out | ios_base::app, L"a+"},
        {ios_base::in | ios_base::app, L"a+"},
        {ios_base::in | ios_base::binary, L"rb"},
        {ios_base::out | ios_base::binary, L"wb"},
        {ios_base::out | ios_base::trunc | ios_base::binary, L"wb"},
        {ios_base::out | ios_base::app | ios_base::binary, L"ab"},
        {ios_base::app | ios_base::binary, L"ab"},
        {ios_base::in | ios_base::out | ios_base::binary, L"r+b"},
        {ios_base::in | ios_base::out | ios_base::trunc | ios_base::binary, L"w+b"},
        {ios_base::in | ios_base::out | ios_base::app | ios_base::binary, L"a+b"},
        {ios_base::in | ios_base::app | ios_base::binary, L"a+b"},
    };
    // The match is exact, not by subset: app | trunc has no row, so the result is null and the
    // open fails.
    for (const Row& row : rows)
        if (row.mode == m)
            return row.text;
    return nullptr;
}

// Owns the FILE: a buffer is either closed, with file_ null, or open on exactly one file. The get
// and put areas start out null, so the first read goes to underflow and the first write to
// overflow.
template <class CharT, class Traits = std::char_traits<CharT>>
class basic_filebufW : public std::basic_streambuf<CharT, Traits> {
    // fread and fwrite count bytes here, and the sizes of the arrays are used as character counts;
    // both hold only for one-byte characters.
    static_assert(sizeof(CharT) == 1, "file streams carry bytes");

public:
    using int_type = typename Traits::int_type;

    basic_filebufW() = default;
    basic_filebufW(const basic_filebufW&) = delete;
    basic_filebufW& operator=(const basic_filebufW&) = delete;
    // The result is dropped here, so a caller who must know that the last bytes were written has
    // to call close itself.
    ~basic_filebufW() override { close(); }

    bool is_open() const { return file_ != nullptr; }

    basic_filebufW* open(const std::wstring& path, std::ios_base::openmode mode) {
        // A second open on an open buffer fails and leaves the current file as it is.
        if (file_ != nullptr || path.empty())
            return nullptr;
        const wchar_t* text = stdioMode(mode);
        if (text == nullptr)
            return nullptr;
        file_ = _wfsopen(path.c_str(), text, _SH_DENYNO);
        if (file_ == nullptr)
            return nullptr;
        // If the seek to the end fails, the file is closed again, so a failed open never leaves
        // is_open true.
        if ((mode & std::ios_base::ate) && std::fseek(file_, 0, SEEK_END) != 0) {
            std::fclose(file_);
            file_ = nullptr;
            return nullptr;
        }
        this->setg(nullptr, nullptr, nullptr);
        this->setp(nullptr, nullptr);
        return this;
    }

    basic_filebufW* close() {
        if (file_ == nullptr)
            return nullptr;
        // Buffered output must go out before fclose, which knows nothing of out_. The file is
        // closed even when this write fails; either failure makes the result null.
        const bool flushed = flushOut_();
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        wrote_ = false;
        this->setg(nullptr, nullptr, nullptr);
        this->setp(nullptr, nullptr);
        return flushed && closed ? this : nullptr;
    }

protected:
    int_type underflow() override {
        if (file_ == nullptr)
            return Traits::eof();
        if (this->gptr() < this->egptr())
            return Traits::to_int_type(*this->gptr());
        // Pending output comes first, so that the read starts behind the bytes already written.
        if (!flushOut_())
            throw std::ios_base::failure("write error");
        if (wrote_) {
            // stdio needs a flush between writing and reading.
            if (std::fflush(file_) != 0)
                throw std::ios_base::failure("write error");
            wrote_ = false;
        }
        const std::size_t n = std::fread(in_, 1, sizeof in_, file_);
        if (n == 0) {
            // fread returns 0 both at the end and on failure. Throwing keeps the two apart: the
            // reader, such as StdUtil::getLine, turns the exception into badbit, while eof means a
            // normal end.
            if (std::ferror(file_))
                throw std::ios_base::failure("read error");
            return Traits::eof();
        }
        this->setg(in_, in_, in_ + n);
        return Traits::to_int_type(*this->gptr());
    }

    int_type overflow(int_type c) override {
        if (file_ == nullptr)
            return Traits::eof();
        // Unread input is given back before anything is written, since the file position stands
        // behind the whole block read, not at the reader's place.
        if (!dropInput_() || !flushOut_())
            return Traits::eof();
        // With the array empty again, c takes the first slot and 4095 more characters fit before
        // the next call. An eof argument stores nothing and only makes room.
        this->setp(out_, out_ + sizeof out_);
        if (!Traits::eq_int_type(c, Traits::eof())) {
            *this->pptr() = Traits::to_char_type(c);
            this->pbump(1);
        }
        return Traits::not_eof(c);
    }

    int sync() override {
        if (file_ == nullptr)
            return 0;
        return flushOut_() && std::fflush(file_) == 0 ? 0 : -1;
    }

    // Positioning, for readers that seek (the buffered read-ahead and
    // write-behind are settled first); -1 when the file cannot move there.
    typename Traits::pos_type seekoff(typename Traits::off_type off, std::ios_base::seekdir dir,
                                      std::ios_base::openmode) override {
        if (file_ == nullptr || !flushOut_())
            return typename Traits::pos_type(typename Traits::off_type(-1));
        // The caller counts from the next unread character, the file from the end of the block. In
        // a binary file with 4096 bytes read and 100 consumed, an offset of 0 becomes -3996 and
        // the result is 100.
        if (dir == std::ios_base::cur)
            off -= static_cast<typename Traits::off_type>(this->egptr() - this->gptr());
        this->setg(nullptr, nullptr, nullptr);
        const int whence = dir == std::ios_base::beg ? SEEK_SET : dir == std::ios_base::cur ? SEEK_CUR : SEEK_END;
        if (std::fseek(file_, static_cast<long>(off), whence) != 0)
            return typename Traits::pos_type(typename Traits::off_type(-1));
        return typename Traits::pos_type(std::ftell(file_));
    }
    typename Traits::pos_type seekpos(typename Traits::pos_type pos, std::ios_base::openmode which) override {
        return seekoff(typename Traits::off_type(pos), std::ios_base::beg, which);
    }

private:
    // Hands buffered output to the file.
    bool flushOut_() {
        if (this->pbase() == nullptr || this->pptr() == this->pbase())
            return true;
        const std::size_t n = static_cast<std::size_t>(this->pptr() - this->pbase());
        const bool ok = std::fwrite(this->pbase(), 1, n, file_) == n;
        // The array is emptied after a short write too; the false result is the only trace of the
        // failure.
        this->setp(out_, out_ + sizeof out_);
        wrote_ = true;
        return ok;
    }

    // Moves the file position back over read-ahead before a write.
    bool dropInput_() {
        const long unread = static_cast<long>(this->egptr() - this->gptr());
        this->setg(nullptr, nullptr, nullptr);
        return unread == 0 || std::fseek(file_, -unread, SEEK_CUR) == 0;
    }

    std::FILE* file_ = nullptr;
    // Set once bytes have gone to fwrite; cleared by the flush in underflow and by close.
    bool wrote_ = false;
    CharT in_[4096];
    CharT out_[4096];
};

// A stream over a basic_filebufW; `Always` joins every open mode.
template <class CharT, class Traits, template <class, class> class Stream, std::ios_base::openmode Always>
class basic_streamW : public Stream<CharT, Traits> {
public:
    // buf_ is a member and not yet constructed when the stream base is, so the base gets null and
    // init attaches the buffer afterwards, which also resets the state to good.
    basic_streamW() : Stream<CharT, Traits>(nullptr) { this->init(&buf_); }
    explicit basic_streamW(const std::wstring& path, std::ios_base::openmode mode = Always)
        : basic_streamW() {
        open(path, mode);
    }

    void open(const std::wstring& path, std::ios_base::openmode mode = Always) {
        if (buf_.open(path, mode | Always) == nullptr)
            this->setstate(std::ios_base::failbit);
        else
            this->clear();
    }
    bool is_open() const { return buf_.is_open(); }
    void close() {
        if (buf_.close() == nullptr)
            this->setstate(std::ios_base::failbit);
    }
    basic_filebufW<CharT, Traits>* rdbuf() const { return const_cast<basic_filebufW<CharT, Traits>*>(&buf_); }

private:
    basic_filebufW<CharT, Traits> buf_;
};

// The in bit joins every mode, so passing out opens with "r+", which needs an existing file.
template <class CharT, class Traits = std::char_traits<CharT>>
class basic_ifstreamW : public basic_streamW<CharT, Traits, std::basic_istream, std::ios_base::in> {
public:
    using basic_streamW<CharT, Traits, std::basic_istream, std::ios_base::in>::basic_streamW;
};

// The default mode gives "w" and empties an existing file; adding app gives "a" and keeps it.
template <class CharT, class Traits = std::char_traits<CharT>>
class basic_ofstreamW : public basic_streamW<CharT, Traits, std::basic_ostream, std::ios_base::out> {
public:
    using basic_streamW<CharT, Traits, std::basic_ostream, std::ios_base::out>::basic_streamW;
};

} // namespace Detail
} // namespace Streams
