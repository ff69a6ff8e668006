#pragma once
// A narrow input stream over a file opened for shared reading (others may
// read and write it meanwhile), byte for byte without any translation.
#include <cstdio>
#include <istream>
#include <streambuf>
#include <string>

namespace FileUtility {

class CInputFile {
public:
    explicit CInputFile(const std::string& path);
    ~CInputFile();
    CInputFile(const CInputFile&) = delete;
    CInputFile& operator=(const CInputFile&) = delete;

    bool isOpen() const { return file_ != nullptr; }
    std::istream& stream() { return stream_; }
    void close();

private:
    class Buffer : public std::streambuf {
    public:
        explicit Buffer(FILE* f) : file_(f) {}
        void detach() { file_ = nullptr; }

    protected:
        int_type underflow() override;

    private:
        FILE* file_;
        char data_[4096];
    };

    FILE* file_;
    Buffer buffer_;
    std::istream stream_;
};

} // namespace FileUtility
