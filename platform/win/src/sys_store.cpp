/*
 * Reads and writes small store files whole, and converts bytes to hex text and back. Both writers
 * put the bytes in a temporary file beside the target, flush it and then give it the final name:
 * writeStoreFile by a rename that replaces, createStoreFile by a link that refuses an existing
 * name. The folder is flushed last, so that the new name reaches the disk as well. Failures come
 * back as errno values, and no state is kept between calls.
 */
#include "sys_store.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace winsi::detail {

namespace {
// Closes the descriptor on every way out of a function; -1 means there is none.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

// write may take fewer bytes than offered or be interrupted by a signal, so it is repeated from
// where it stopped.
int writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += size_t(n);
    }
    return 0;
}

// /a/b gives /a, /b gives / and a bare name gives the current folder.
std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// A new, private temporary file beside `path`; its name in *temp.
int makeTemp(const std::string& path, std::string* temp) {
    // The same folder means the same file system, which rename and link both need. mkostemp fills
    // in the X characters in place.
    std::string pattern = path + ".XXXXXX";
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return -1;
    *temp = pattern;
    return fd;
}

int writeTemp(const std::string& path, const std::string& bytes, mode_t mode, std::string* temp) {
    Fd f;
    f.fd = makeTemp(path, temp);
    if (f.fd < 0)
        return errno;
    // The mode is set before the first byte is written, and unlike a mode given at open it is not
    // cut by the umask.
    int e = ::fchmod(f.fd, mode) != 0 ? errno : 0;
    if (!e)
        e = writeAll(f.fd, bytes);
    // Flushed before the file gets its final name, so a crash cannot leave that name on unwritten
    // contents.
    if (!e && ::fsync(f.fd) != 0)
        e = errno;
    // Taken out of the guard so that the result of close can be checked without closing twice.
    int fd = f.fd;
    f.fd = -1;
    if (::close(fd) != 0 && !e)
        e = errno;
    if (e)
        ::unlink(temp->c_str());
    return e;
}

// Best effort: the file is already in place, so a failure here is not reported.
void syncFolder(const std::string& path) {
    Fd d;
    d.fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d.fd >= 0)
        ::fsync(d.fd);
}
} // namespace

std::optional<std::string> readStoreFile(const std::string& linuxPath, int* error) {
    Fd f;
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
    f.fd = ::open(linuxPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (f.fd < 0) {
        if (error)
            *error = errno;
        return std::nullopt;
    }
    std::string out;
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(f.fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (error)
                *error = errno;
            return std::nullopt;
        }
        if (n == 0)
            break;
        out.append(buf, size_t(n));
    }
    if (error)
        *error = 0;
    return out;
}

int writeStoreFile(const std::string& linuxPath, const std::string& bytes, mode_t mode) {
    std::string temp;
    if (int e = writeTemp(linuxPath, bytes, mode, &temp))
        return e;
    if (::rename(temp.c_str(), linuxPath.c_str()) != 0) {
        // Saved first, since unlink may change errno.
        int e = errno;
        ::unlink(temp.c_str());
        return e;
    }
    syncFolder(linuxPath);
    return 0;
}

int createStoreFile(const std::string& linuxPath, const std::string& bytes, mode_t mode) {
    std::string temp;
    if (int e = writeTemp(linuxPath, bytes, mode, &temp))
        return e;
    // link() never replaces: of two racing creators only one succeeds.
    int e = ::link(temp.c_str(), linuxPath.c_str()) == 0 ? 0 : errno;
    ::unlink(temp.c_str());
    if (!e)
        syncFolder(linuxPath);
    return e;
}

std::string toHex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    // unsigned char keeps bytes above 0x7F positive, so the shift gives an index from 0 to 15.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::optional<std::string> fromHex(const std::string& hex) {
    if (hex.size() % 2)
        return std::nullopt;
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    std::string out;
    out.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = value(hex[i]), lo = value(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        // For 4a, hi is 4 and lo is 10, which gives 74, the letter J.
        out += char(hi * 16 + lo);
    }
    return out;
}

} // namespace winsi::detail
