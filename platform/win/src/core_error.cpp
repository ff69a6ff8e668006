// Last error, the errno mapping and the English error texts of FormatMessage.
#include "winsi_internal.h"

#include "core_format.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <cwchar>

namespace winsi::detail {

namespace {
// One value for each thread, so a failure on one thread can't overwrite the code another is about
// to read. formatMessageText doesn't reset it on success, so after FormatMessage it means
// something only when the call failed.
thread_local DWORD t_lastError = 0;

// The table is searched by value, so its order doesn't matter to the lookup. The texts are
// templates, not finished strings: those of 193 and 317 hold %1 or %2, and expandMessage rejects
// them when the caller gives no arguments and doesn't set IGNORE_INSERTS.
struct ErrorText {
    DWORD code;
    const char* text;
};
// Without the trailing CR LF, which FormatMessage adds.
constexpr ErrorText kErrorTexts[] = {
    {0, "The operation completed successfully."},
    {1, "Incorrect function."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {4, "The system cannot open the file."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {8, "Not enough memory resources are available to process this command."},
    {11, "An attempt was made to load a program with an incorrect format."},
    {13, "The data is invalid."},
    {14, "Not enough memory resources are available to complete this operation."},
    {15, "The system cannot find the drive specified."},
    {17, "The system cannot move the file to a different disk drive."},
    {18, "There are no more files."},
    {21, "The device is not ready."},
    {29, "The system cannot write to the specified device."},
    {30, "The system cannot read from the specified device."},
    {31, "A device attached to the system is not functioning."},
    {32, "The process cannot access the file because it is being used by another process."},
    {33, "The process cannot access the file because another process has locked a portion of the file."},
    {38, "Reached the end of the file."},
    {50, "The request is not supported."},
    {53, "The network path was not found."},
    {67, "The network name cannot be found."},
    {80, "The file exists."},
    {87, "The parameter is incorrect."},
    {110, "The system cannot open the device or file specified."},
    {111, "The file name is too long."},
    {112, "There is not enough space on the disk."},
    {120, "This function is not supported on this system."},
    {122, "The data area passed to a system call is too small."},
    {123, "The filename, directory name, or volume label syntax is incorrect."},
    {126, "The specified module could not be found."},
    {127, "The specified procedure could not be found."},
    {145, "The directory is not empty."},
    {157, "The segment is already discarded and cannot be locked."},
    {158, "The segment is already unlocked."},
    {183, "Cannot create a file when that file already exists."},
    {193, "%1 is not a valid Win32 application."},
    {203, "The system could not find the environment option that was entered."},
    {206, "The filename or extension is too long."},
    {234, "More data is available."},
    {259, "No more data is available."},
    {267, "The directory name is invalid."},
    {317, "The system cannot find message text for message number 0x%1 in the message file for %2."},
    {1004, "Invalid flags."},
    {1057, "The account name is invalid or does not exist, or the password is invalid for the account name specified."},
    {1060, "The specified service does not exist as an installed service."},
    {1113, "No mapping for the Unicode character exists in the target multi-byte code page."},
    {1115, "A system shutdown is in progress."},
    {1300, "Not all privileges or groups referenced are assigned to the caller."},
    {1313, "A specified privilege does not exist."},
    {1314, "A required privilege is not held by the client."},
    {1400, "Invalid window handle."},
    {1407, "Cannot find window class."},
    {1410, "Class already exists."},
    {1413, "Invalid index."},
    {1444, "The thread identifier is invalid."},
    {1812, "The specified image file did not contain a resource section."},
    {1813, "The specified resource type cannot be found in the image file."},
    {1814, "The specified resource name cannot be found in the image file."},
    {1815, "The specified resource language ID cannot be found in the image file."},
    {1921, "The name of the file cannot be resolved by the system."},
};

// Gives a string literal, so the pointer stays valid and nobody frees it, or null for a code the
// table lacks. 0x80070005 is cut to 5 and yields "Access is denied.", while 0x80004005 has other
// upper bits, stays whole and finds nothing.
const char* errorText(DWORD code) {
    // An HRESULT of the Win32 facility carries a Windows code.
    if ((code & 0xFFFF0000u) == 0x80070000u)
        code &= 0xFFFFu;
    for (const auto& e : kErrorTexts)
        if (e.code == code)
            return e.text;
    return nullptr;
}
} // namespace

void setLastError(DWORD code) { t_lastError = code; }

// `op` matters for ENOTDIR, EEXIST and EIO alone; the other errno values map the same way for
// every operation.
DWORD errnoToError(int err, ErrnoOp op) {
    switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    // When a folder is removed, the target itself is not a directory; elsewhere a component of the
    // path is not one, which Windows reports as a missing path.
    case ENOTDIR: return op == ErrnoOp::RemoveFolder ? ERROR_DIRECTORY : ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EEXIST:
        // POSIX lets rmdir report a folder with entries as EEXIST or ENOTEMPTY, so both end in the
        // same code here.
        if (op == ErrnoOp::RemoveFolder)
            return ERROR_DIR_NOT_EMPTY;
        return (op == ErrnoOp::CreateFolder || op == ErrnoOp::Move) ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    // On Linux EWOULDBLOCK equals EAGAIN, so a further case for EAGAIN would be a duplicate label
    // and not compile.
    case ETXTBSY:
    case EBUSY:
    case EWOULDBLOCK: return ERROR_SHARING_VIOLATION;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL:
    case E2BIG: return ERROR_INVALID_PARAMETER;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    case EIO: return op == ErrnoOp::Write ? ERROR_WRITE_FAULT : ERROR_READ_FAULT;
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    default: return ERROR_GEN_FAILURE;
    }
}

// Takes the errno value as an argument, so a caller can save it before cleanup calls change errno.
// An `err` of 0 stores ERROR_SUCCESS, replacing an earlier failure.
DWORD setLastErrorFromErrno(int err, ErrnoOp op) {
    DWORD code = errnoToError(err, op);
    t_lastError = code;
    return code;
}

// Shared by both FormatMessage forms: the text or nullopt with the last
// error already set. `source` is the string of FROM_STRING, already wide.
std::optional<std::wstring> formatMessageText(DWORD flags, LPCVOID source, const std::wstring* sourceText,
                                              DWORD messageId, const MessageArguments& args) {
    // The width mask is the low byte of the flags, so a width of 0 to 255 passes the check, while
    // a bit not listed here is refused.
    constexpr DWORD supported = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_IGNORE_INSERTS |
                                FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_ARGUMENT_ARRAY |
                                FORMAT_MESSAGE_MAX_WIDTH_MASK;
    // The two must differ: equal values mean that the caller named both sources or none. A null
    // string arrives as a null `sourceText` and is refused too.
    const bool fromString = flags & FORMAT_MESSAGE_FROM_STRING;
    const bool fromSystem = flags & FORMAT_MESSAGE_FROM_SYSTEM;
    // FROM_HMODULE stays refused: no module carries a message table.
    if ((flags & ~supported) || fromString == fromSystem || (fromSystem && source) || (fromString && !sourceText)) {
        setLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    if (injectedFault("FormatMessage"))
        return std::nullopt;
    std::wstring text;
    if (fromString) {
        text = *sourceText;
    } else {
        const char* entry = errorText(messageId);
        if (!entry) {
            setLastError(ERROR_MR_MID_NOT_FOUND);
            return std::nullopt;
        }
        // The line break goes on before the expansion, so a nonzero width removes it again. Code 5
        // gives 19 characters without a width and 17 with one.
        text = utf8ToWide(entry) + L"\r\n";
    }
    DWORD error = 0;
    auto out = expandMessage(text, flags & FORMAT_MESSAGE_IGNORE_INSERTS, flags & FORMAT_MESSAGE_MAX_WIDTH_MASK, args,
                             error);
    if (!out)
        setLastError(error);
    return out;
}

} // namespace winsi::detail

using namespace winsi::detail;

namespace {
// With ARGUMENT_ARRAY the pointer is really an array of DWORD_PTR values.
MessageArguments messageArguments(DWORD flags, va_list* arguments, bool narrow) {
    // `narrow` records which form was called, because that decides whether a plain %1 points to
    // char or wchar_t text. A null `arguments` is passed on and matters only once the text holds
    // an insert.
    MessageArguments args;
    args.narrowCaller = narrow;
    if (flags & FORMAT_MESSAGE_ARGUMENT_ARRAY)
        args.array = reinterpret_cast<const DWORD_PTR*>(arguments);
    else
        args.list = arguments;
    return args;
}

DWORD failMessage(const void* buffer) {
    if (!buffer)
        setLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

// Into the caller's buffer, or into a LocalAlloc block whose address goes
// where `buffer` points (ALLOCATE_BUFFER; `size` is then a minimum).
template <class Char>
DWORD deliverMessage(DWORD flags, const std::basic_string<Char>& text, Char* buffer, DWORD size) {
    DWORD n = static_cast<DWORD>(text.size());
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        // `size` counts characters, not bytes. A text of 19 with `size` 64 gets 64 units, and with
        // `size` 0 it gets 20.
        size_t units = std::max<size_t>(n + 1, size);
        auto* block = static_cast<Char*>(LocalAlloc(LMEM_ZEROINIT, units * sizeof(Char)));
        if (!block)
            return 0;
        // The extra unit is the terminator. The block belongs to the caller, who frees it with
        // LocalFree.
        std::copy(text.c_str(), text.c_str() + n + 1, block);
        *reinterpret_cast<Char**>(buffer) = block;
        return n;
    }
    // A short buffer is left untouched rather than filled with a cut text: 19 characters need a
    // `size` of at least 20.
    if (n + 1 > size) {
        setLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(text.c_str(), text.c_str() + n + 1, buffer);
    // An empty message also returns 0 here, so the return value alone doesn't tell it from a
    // failure.
    return n;
}
} // namespace

extern "C" {

DWORD GetLastError(void) { return t_lastError; }

void SetLastError(DWORD code) { t_lastError = code; }

DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD, LPWSTR buffer, DWORD size,
                     va_list* arguments) {
    // Needed in both delivery modes, since with ALLOCATE_BUFFER this is the address that receives
    // the new block's pointer.
    if (!buffer)
        return failMessage(buffer);
    MessageArguments args = messageArguments(flags, arguments, false);
    std::optional<std::wstring> sourceText;
    if ((flags & FORMAT_MESSAGE_FROM_STRING) && source)
        sourceText = std::wstring(static_cast<LPCWSTR>(source));
    auto text = formatMessageText(flags, source, sourceText ? &*sourceText : nullptr, messageId, args);
    return text ? deliverMessage(flags, *text, buffer, size) : 0;
}

// Works through the wide form: the source is widened, expanded and turned back to the ANSI code
// page at the end. The length check thus counts bytes after that conversion, which can exceed the
// number of wide characters.
DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD, LPSTR buffer, DWORD size,
                     va_list* arguments) {
    if (!buffer)
        return failMessage(buffer);
    MessageArguments args = messageArguments(flags, arguments, true);
    std::optional<std::wstring> sourceText;
    if ((flags & FORMAT_MESSAGE_FROM_STRING) && source)
        sourceText = acpToWide(static_cast<LPCSTR>(source));
    auto text = formatMessageText(flags, source, sourceText ? &*sourceText : nullptr, messageId, args);
    return text ? deliverMessage(flags, wideToAcp(*text), buffer, size) : 0;
}

} // extern "C"
