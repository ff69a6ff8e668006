// Another process for the tests of sharing between processes. Modes:
//   holder PATH                 open PATH with _SH_DENYRW, say "held", close it
//                               when standard input ends (the first form)
//   holder --share-delete PATH  open PATH for reading and writing sharing read,
//                               write and delete; otherwise as above
//   holder --share-rw PATH      the same sharing read and write, not delete
//   holder --hold ACCESS SHARE PATH  CreateFileA with the access and the sharing
//                               named by letters (r read, w write, d delete;
//                               "-" for none), OPEN_EXISTING; as above
//   holder --semaphore PATH     create PATH as a hot folder's semaphore file:
//                               CREATE_NEW, no sharing, hidden, delete-on-close,
//                               write-through, the 35 marker bytes; as above
//   holder --delete PATH        try DeleteFileA once, print "0" or the error code
//   holder --move SRC DST       try MoveFileA once, print "0" or the error code
//   holder --try-open PATH      try an exclusive open (_SH_DENYRW) once, print
//                               "0" or the error code
//   holder --try-create PATH    try to create PATH as a semaphore file once
//                               (CREATE_NEW, no sharing), print "0" or the error
// Killing a holding process leaves what it held behind, as a crash would.
#include <windows.h>

#include <share.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

constexpr char kMarker[] = "\xA1~~$ veltra software semaphore $~~\xA1";

int holdUntilInputEnds() {
    if (::write(1, "held\n", 5) != 5)
        return 4;
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    return 0;
}

DWORD lettersToAccess(const char* letters) {
    DWORD access = 0;
    for (const char* c = letters; *c; ++c)
        access |= *c == 'r' ? GENERIC_READ : *c == 'w' ? GENERIC_WRITE : *c == 'd' ? DELETE : 0;
    return access;
}

DWORD lettersToShare(const char* letters) {
    DWORD share = 0;
    for (const char* c = letters; *c; ++c)
        share |= *c == 'r' ? FILE_SHARE_READ : *c == 'w' ? FILE_SHARE_WRITE : *c == 'd' ? FILE_SHARE_DELETE : 0;
    return share;
}

int printResult(BOOL ok) {
    std::string text = std::to_string(ok ? 0u : unsigned(GetLastError())) + "\n";
    return ::write(1, text.data(), text.size()) == ssize_t(text.size()) ? 0 : 4;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2) {
        FILE* f = _fsopen(argv[1], "r+b", _SH_DENYRW);
        if (!f)
            return 3;
        int rc = holdUntilInputEnds();
        fclose(f);
        return rc;
    }
    bool shareDelete = argc == 3 && std::strcmp(argv[1], "--share-delete") == 0;
    if (shareDelete || (argc == 3 && std::strcmp(argv[1], "--share-rw") == 0)) {
        DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | (shareDelete ? FILE_SHARE_DELETE : 0);
        HANDLE h = CreateFileA(argv[2], GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return 3;
        int rc = holdUntilInputEnds();
        CloseHandle(h);
        return rc;
    }
    if (argc == 5 && std::strcmp(argv[1], "--hold") == 0) {
        HANDLE h = CreateFileA(argv[4], lettersToAccess(argv[2]), lettersToShare(argv[3]), nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return 3;
        int rc = holdUntilInputEnds();
        CloseHandle(h);
        return rc;
    }
    if (argc == 3 && std::strcmp(argv[1], "--semaphore") == 0) {
        HANDLE h = CreateFileA(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_WRITE_THROUGH, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return 3;
        DWORD written = 0;
        if (!WriteFile(h, kMarker, 35, &written, nullptr) || written != 35)
            return 5;
        int rc = holdUntilInputEnds();
        CloseHandle(h);
        return rc;
    }
    if (argc == 3 && std::strcmp(argv[1], "--delete") == 0)
        return printResult(DeleteFileA(argv[2]));
    if (argc == 4 && std::strcmp(argv[1], "--move") == 0)
        return printResult(MoveFileA(argv[2], argv[3]));
    if (argc == 3 && std::strcmp(argv[1], "--try-open") == 0) {
        FILE* f = _fsopen(argv[2], "r+b", _SH_DENYRW);
        BOOL ok = f != nullptr;
        DWORD error = GetLastError();
        if (f)
            fclose(f);
        SetLastError(error);
        return printResult(ok);
    }
    if (argc == 3 && std::strcmp(argv[1], "--try-create") == 0) {
        HANDLE h = CreateFileA(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        BOOL ok = h != INVALID_HANDLE_VALUE;
        DWORD error = GetLastError();
        if (ok)
            CloseHandle(h);
        SetLastError(error);
        return printResult(ok);
    }
    return 2;
}
