/*
 * Presents a C file, opened for shared binary reading, as a standard input stream. A failed open
 * shows as the stream's bad bit, and close may be called repeatedly because it nulls the handle.
 */
#include "FileUtility/InputFile.h"

#include <share.h>
#include <windows.h>

namespace FileUtility {

CInputFile::CInputFile(const std::string& path)
    : file_(_fsopen(path.c_str(), "rb", _SH_DENYNO)), buffer_(file_), stream_(&buffer_) {
    if (!file_)
        stream_.setstate(std::ios::badbit);
}

CInputFile::~CInputFile() {
    close();
}

void CInputFile::close() {
    if (file_) {
        buffer_.detach();
        std::fclose(file_);
        file_ = nullptr;
    }
}

CInputFile::Buffer::int_type CInputFile::Buffer::underflow() {
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (!file_)
        return traits_type::eof();
    std::size_t n = std::fread(data_, 1, sizeof data_, file_);
    if (n == 0) {
        // The stream turns this into its bad bit: a read error is no end.
        if (std::ferror(file_))
            throw std::ios_base::failure("read error");
        return traits_type::eof();
    }
    // Only the n bytes read become readable: a last block of 10 ends at data_ + 10.
    setg(data_, data_, data_ + n);
    return traits_type::to_int_type(*gptr());
}

} // namespace FileUtility
