// The shell link object (IShellLinkA, IPersistFile) over ".lnk" files, and
// the shell's file attributes (SHGetFileInfoA).
#include <windows.h>

#include <shlobj.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "files_core.h"
#include "shell_com.h"
#include "shell_lnk.h"

namespace winsi::shell {

namespace {

constexpr DWORD kMaxLinkFile = 1 << 20; // shell links are small; anything larger is not one

// Runs the body of a COM method and turns an allocation failure into E_OUTOFMEMORY, since callers
// expect an HRESULT and not an exception. Other exception types pass through.
template <class F>
HRESULT guarded(F&& f) {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Narrow copy cut to the buffer, as the A methods of Windows do.
void copyCut(const std::wstring& text, LPSTR buffer, int size) {
    std::string a = detail::wideToAcp(text);
    // size must be at least 1, which getText checks; with 0 the subtraction would wrap to a huge
    // limit. With size 4, "notes" becomes "not" and its NUL.
    size_t n = std::min(a.size(), size_t(size - 1));
    std::memcpy(buffer, a.data(), n);
    buffer[n] = 0;
}

// The length test comes first because size() - 4 would wrap for shorter names. Case is ignored, so
// "A.LNK" matches too.
bool endsWithLnk(const std::wstring& path) {
    return path.size() >= 4 && detail::equalNoCase(std::wstring_view(path).substr(path.size() - 4), L".lnk");
}

// Two COM interfaces over one LinkData, with a single reference count for both. The object lives
// on the heap and goes away through Release or, in a forced reset, destroyForReset. Only the count
// is atomic: the link data, file name and dirty flag have no lock, so calls that change one object
// must not overlap.
class ShellLink final : public IShellLinkA, public IPersistFile, public ComObject {
public:
    // IUnknown (one implementation for both interfaces)
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object)
            return E_POINTER;
        // IUnknown is answered with the IShellLinkA base whichever interface is asked, because COM
        // compares IUnknown pointers to tell whether two interfaces belong to one object. The
        // casts matter: each interface base has its own address inside the object.
        if (riid == IID_IUnknown || riid == IID_IShellLinkA)
            *object = static_cast<IShellLinkA*>(this);
        else if (riid == IID_IPersistFile || riid == IID_IPersist)
            *object = static_cast<IPersistFile*>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // The new count is kept in a local because refs_ no longer exists after the delete.
        ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

    // IShellLinkA
    HRESULT GetPath(LPSTR file, int size, WIN32_FIND_DATAA* data, DWORD flags) override {
        if (!file || size <= 0)
            return E_INVALIDARG;
        return guarded([&] {
            // The outputs are cleared first, so that S_FALSE and the error for a short buffer
            // leave an empty path and zeroed find data.
            file[0] = 0;
            if (data)
                std::memset(data, 0, sizeof *data);
            // A loaded link can carry both a local and a network target. The local one is
            // preferred unless SLGP_UNCPRIORITY is set, and either stands in when the other is
            // empty.
            std::wstring local = link_.localTarget(), network = link_.networkTarget();
            const std::wstring& target =
                (flags & SLGP_UNCPRIORITY) ? (network.empty() ? local : network) : (local.empty() ? network : local);
            if (target.empty())
                return S_FALSE; // an item-id list only (a printer, a virtual folder)
            std::string narrow = detail::wideToAcp(target);
            // The NUL needs room too: a path of 10 bytes fits a size of 11 but not of 10. Unlike
            // the text getters, this method fails rather than cut, since a shortened path would
            // name another file.
            if (narrow.size() >= size_t(size))
                return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
            std::memcpy(file, narrow.c_str(), narrow.size() + 1);
            if (data) {
                // These are the values stored in the link, taken when the target was set or the
                // link was written; the target itself is not looked at.
                data->dwFileAttributes = link_.attributes;
                data->ftCreationTime = detail::toFileTime(link_.creation);
                data->ftLastAccessTime = detail::toFileTime(link_.access);
                data->ftLastWriteTime = detail::toFileTime(link_.write);
                data->nFileSizeLow = link_.fileSize;
                // Without a backslash find_last_of gives npos, and npos + 1 is 0, so the whole
                // text is taken as the name.
                std::string name = narrow.substr(narrow.find_last_of('\\') + 1);
                std::snprintf(data->cFileName, sizeof data->cFileName, "%s", name.c_str());
            }
            return S_OK;
        });
    }

    HRESULT SetPath(LPCSTR file) override {
        if (!file || !*file)
            return E_INVALIDARG;
        return guarded([&] {
            std::wstring given = files::fromAcp(file);
            // Wildcards are refused because FindFirstFileW below would take them as a pattern and
            // record the data of whichever file matched first.
            if (given.find_first_of(L"*?") != std::wstring::npos)
                return E_INVALIDARG;
            std::wstring full(32768, L'\0');
            DWORD n = GetFullPathNameW(given.c_str(), DWORD(full.size()), full.data(), nullptr);
            // On success n leaves out the NUL and is below the buffer size; a result that does not
            // fit returns the size needed, which is at least the buffer size. Zero is a failure
            // with its code in the last error.
            if (n == 0 || n >= full.size())
                return HRESULT_FROM_WIN32(n ? DWORD(ERROR_FILENAME_EXCED_RANGE) : GetLastError());
            std::wstring path = full.substr(0, n);
            // The UNC form has to be tested first, since the shorter prefix matches it as well.
            // Eight characters are dropped and the two leading backslashes put back:
            // \\?\UNC\srv\share becomes \\srv\share.
            if (path.rfind(L"\\\\?\\UNC\\", 0) == 0)
                path = L"\\\\" + path.substr(8);
            else if (path.rfind(L"\\\\?\\", 0) == 0)
                path = path.substr(4);
            // The changes go into a copy that is moved in at the end, so running out of memory
            // half-way leaves the link as it was. Description, arguments and working directory
            // carry over.
            LinkData next = link_;
            next.localBasePath.clear();
            next.netName.clear();
            next.commonPathSuffix.clear();
            next.hasIdList = false;
            if (path.rfind(L"\\\\", 0) == 0) {
                // \\srv\share\dir\f.txt is split at the second backslash after the leading pair:
                // netName gets \\srv\share and the suffix dir\f.txt. When nothing follows the
                // share, the whole path is the net name and the suffix stays empty.
                size_t server = path.find(L'\\', 2);
                size_t share = server == std::wstring::npos ? server : path.find(L'\\', server + 1);
                next.netName = path.substr(0, share);
                if (share != std::wstring::npos)
                    next.commonPathSuffix = path.substr(share + 1);
            } else {
                next.localBasePath = path;
            }
            // What the target is now, as the shell stores it.
            next.attributes = 0;
            next.creation = next.access = next.write = 0;
            next.fileSize = 0;
            // A target that does not exist is no error: its attributes, times and size just stay
            // 0. The last error is put back so that this probe leaves no trace in it.
            DWORD savedError = GetLastError();
            WIN32_FIND_DATAW fd;
            HANDLE h = FindFirstFileW(path.c_str(), &fd);
            if (h != INVALID_HANDLE_VALUE) {
                next.attributes = fd.dwFileAttributes;
                next.creation = detail::toTicks(fd.ftCreationTime);
                next.access = detail::toTicks(fd.ftLastAccessTime);
                next.write = detail::toTicks(fd.ftLastWriteTime);
                // Only the low 32 bits are kept, the width of the field in the link file: a target
                // of 5 GiB is stored as 1 GiB.
                next.fileSize = fd.nFileSizeLow;
                FindClose(h);
            }
            SetLastError(savedError);
            link_ = std::move(next);
            dirty_ = true;
            return S_OK;
        });
    }

    // The text getters share getText, which cuts to the buffer and still returns S_OK, so a caller
    // cannot tell from the result that text was lost.
    HRESULT GetDescription(LPSTR name, int size) override { return getText(link_.description, name, size); }
    HRESULT SetDescription(LPCSTR name) override { return setText(link_.description, name); }
    HRESULT GetWorkingDirectory(LPSTR dir, int size) override { return getText(link_.workingDir, dir, size); }
    HRESULT SetWorkingDirectory(LPCSTR dir) override { return setText(link_.workingDir, dir); }
    HRESULT GetArguments(LPSTR args, int size) override { return getText(link_.arguments, args, size); }
    HRESULT SetArguments(LPCSTR args) override { return setText(link_.arguments, args); }

    // IPersistFile
    HRESULT GetClassID(CLSID* classId) override {
        if (!classId)
            return E_POINTER;
        *classId = CLSID_ShellLink;
        return S_OK;
    }
    HRESULT IsDirty() override { return dirty_ ? S_OK : S_FALSE; }

    HRESULT Load(LPCOLESTR fileName, DWORD) override {
        if (!fileName)
            return E_INVALIDARG;
        return guarded([&] {
            DWORD savedError = GetLastError();
            // Other opens may read the file meanwhile but not write it, so the size and the bytes
            // read below belong together.
            HANDLE h = CreateFileW(fileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            if (h == INVALID_HANDLE_VALUE) {
                HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
                SetLastError(savedError);
                return hr;
            }
            // Remains the answer where no system error fits: a file over the limit, a short read,
            // or bytes that parseLink rejects.
            HRESULT hr = E_FAIL;
            LARGE_INTEGER size{};
            // The size is checked before the vector is allocated, so a huge file costs no memory.
            if (GetFileSizeEx(h, &size) && size.QuadPart >= 0 && size.QuadPart <= kMaxLinkFile) {
                std::vector<uint8_t> bytes(size_t(size.QuadPart));
                DWORD got = 0;
                if (!ReadFile(h, bytes.data(), DWORD(bytes.size()), &got, nullptr))
                    hr = HRESULT_FROM_WIN32(GetLastError());
                else if (got == bytes.size()) {
                    // Parsed into a local because parseLink resets and partly fills its output
                    // even when it fails. A rejected file thus leaves the current link, its file
                    // name and the dirty flag unchanged.
                    LinkData parsed;
                    if (parseLink(bytes.data(), bytes.size(), parsed)) {
                        link_ = std::move(parsed);
                        curFile_ = fileName;
                        dirty_ = false;
                        hr = S_OK;
                    }
                }
            }
            CloseHandle(h);
            SetLastError(savedError);
            return hr;
        });
    }

    HRESULT Save(LPCOLESTR fileName, BOOL remember) override {
        return guarded([&] {
            // A null name means the file last loaded or remembered; if there is none, the call is
            // refused.
            std::wstring target = fileName ? std::wstring(fileName) : curFile_;
            if (target.empty())
                return E_INVALIDARG;
            // Serialised before the file is opened, because CREATE_ALWAYS empties an existing file
            // at once. An allocation failure here leaves the old link on disk intact.
            std::vector<uint8_t> bytes = writeLink(link_);
            DWORD savedError = GetLastError();
            HANDLE h = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            if (h == INVALID_HANDLE_VALUE) {
                HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
                SetLastError(savedError);
                return hr;
            }
            DWORD written = 0;
            bool ok = WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
            // The error is read before CloseHandle and DeleteFileW can overwrite it.
            DWORD error = ok ? 0 : GetLastError();
            // CloseHandle stands first in the condition so that it runs even after a failed write.
            // If only the close fails, error is still 0 and ERROR_WRITE_FAULT is reported below.
            ok = CloseHandle(h) && ok;
            if (!ok) {
                DeleteFileW(target.c_str()); // no half-written link stays behind
                SetLastError(savedError);
                return HRESULT_FROM_WIN32(error ? error : DWORD(ERROR_WRITE_FAULT));
            }
            SetLastError(savedError);
            // Saving to a given name without remember only writes a copy: the current file and the
            // dirty flag stay, and the object still counts as changed against its own file.
            if (remember || !fileName) {
                curFile_ = target;
                dirty_ = false;
            }
            return S_OK;
        });
    }

    HRESULT SaveCompleted(LPCOLESTR) override { return S_OK; }

    HRESULT GetCurFile(LPOLESTR* fileName) override {
        if (!fileName)
            return E_POINTER;
        return guarded([&] {
            // Without a file: the default prompt, as Windows answers.
            const std::wstring& name = curFile_.empty() ? std::wstring(L"*.lnk") : curFile_;
            // The text goes out in a task block with its NUL, six characters for "*.lnk". The
            // caller owns it and must release it with CoTaskMemFree; until then the leak report
            // lists it.
            auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((name.size() + 1) * sizeof(OLECHAR)));
            if (!out)
                return E_OUTOFMEMORY;
            std::copy(name.c_str(), name.c_str() + name.size() + 1, out);
            *fileName = out;
            // S_FALSE tells the caller that the text is the prompt and not the name of a file.
            return curFile_.empty() ? S_FALSE : S_OK;
        });
    }

    // ComObject
    std::string describeCom() const override {
        char line[96];
        std::snprintf(line, sizeof line, "ShellLink object %p, %u reference(s)", static_cast<const void*>(this),
                      unsigned(refs_.load()));
        return line;
    }
    // Deletes regardless of the reference count, so interface pointers still held elsewhere must
    // not be used afterwards, not even for Release.
    void destroyForReset() override { delete this; }

private:
    // Private, so that code outside the class can neither delete a link past its count nor put one
    // on the stack.
    ~ShellLink() override = default;

    HRESULT getText(const std::wstring& text, LPSTR buffer, int size) {
        if (!buffer || size <= 0)
            return E_INVALIDARG;
        return guarded([&] {
            copyCut(text, buffer, size);
            return S_OK;
        });
    }
    // The dirty flag is set only once the conversion has succeeded. An empty string is allowed and
    // clears the field, which writeLink then leaves out of the file; null is refused.
    HRESULT setText(std::wstring& field, LPCSTR text) {
        if (!text)
            return E_INVALIDARG;
        return guarded([&] {
            field = files::fromAcp(text);
            dirty_ = true;
            return S_OK;
        });
    }

    // Starts at 1 for whoever created the object, so newShellLink needs no AddRef.
    std::atomic<ULONG> refs_{1};
    LinkData link_;
    // Set by Load and by a remembered Save; empty while the object belongs to no file.
    std::wstring curFile_;
    bool dirty_ = false;
};

} // namespace

// The class has two IUnknown bases, so the conversion has to go through one of them; it is the one
// QueryInterface gives for IUnknown. A failed allocation throws, and CoCreateInstance catches it.
IUnknown* newShellLink() { return static_cast<IShellLinkA*>(new ShellLink); }

} // namespace winsi::shell

extern "C" DWORD_PTR SHGetFileInfoA(LPCSTR path, DWORD, SHFILEINFOA* info, UINT size, UINT flags) {
    using namespace winsi;
    // The flags must be exactly SHGFI_ATTRIBUTES; a combination with other flags is refused too,
    // because nothing else is filled in.
    if (flags != SHGFI_ATTRIBUTES || !path || !info || size < sizeof(SHFILEINFOA))
        return files::fail(ERROR_INVALID_PARAMETER, DWORD_PTR(0));
    std::wstring wide = files::fromAcp(path);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return 0;
    std::memset(info, 0, sizeof *info);
    info->dwAttributes = SFGAO_FILESYSTEM;
    // The folder test comes first, so a directory whose name ends in .lnk is reported as a folder
    // and not as a link.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        info->dwAttributes |= SFGAO_FOLDER;
    else if (shell::endsWithLnk(wide))
        info->dwAttributes |= SFGAO_LINK;
    return 1;
}
