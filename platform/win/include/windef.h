#pragma once
// Scalar types, handle types and the small structures shared by every area
// of the stand-in. Windows widths throughout: DWORD, LONG, BOOL and UINT are
// 32-bit; the pointer-sized types follow this build's pointers.

#define WINAPI
#define CALLBACK
#define APIENTRY
#define WINAPIV
#define CONST const
#define VOID void

#define FALSE 0
#define TRUE 1
#define MAX_PATH 260

#ifndef RC_INVOKED

#include <cstddef>
#include <cstdint>
#include <type_traits>

typedef uint8_t BYTE, BOOLEAN, UCHAR;
typedef uint16_t WORD, USHORT, ATOM, LANGID;
typedef int16_t SHORT;
typedef uint32_t DWORD, UINT, ULONG, LCID, LCTYPE, COLORREF, ACCESS_MASK, REGSAM;
typedef int32_t LONG, INT, BOOL, HRESULT, NTSTATUS, LSTATUS;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG, DWORD64, DWORDLONG;
typedef uintptr_t WPARAM, UINT_PTR, ULONG_PTR, DWORD_PTR;
typedef size_t SIZE_T;
typedef intptr_t LPARAM, LRESULT, INT_PTR, LONG_PTR;
typedef char CHAR;
typedef wchar_t WCHAR, OLECHAR;
typedef char TCHAR;
typedef float FLOAT;

typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef CHAR* LPSTR;
typedef CHAR* PSTR;
typedef const CHAR* LPCSTR;
typedef const CHAR* PCSTR;
typedef WCHAR* LPWSTR;
typedef WCHAR* PWSTR;
typedef const WCHAR* LPCWSTR;
typedef const WCHAR* PCWSTR;
typedef TCHAR* LPTSTR;
typedef const TCHAR* LPCTSTR;
typedef BYTE* LPBYTE;
typedef BYTE* PBYTE;
typedef DWORD* LPDWORD;
typedef DWORD* PDWORD;
typedef BOOL* LPBOOL;
typedef BOOL* PBOOL;
typedef LONG* LPLONG;
typedef LONG* PLONG;
typedef WORD* LPWORD;
typedef UINT* PUINT;
typedef ULONG* PULONG;
typedef INT* LPINT;

// Local memory, item-id lists and LSA buffers are real addresses, as on
// Windows; they never appear in records.
typedef void* HLOCAL;

#define TEXT(s) s
#define _T(s) s

// Handles are 32-bit values from the stand-in's handle tables (never
// addresses), one distinct type per kind so that mixing kinds does not
// compile. They convert implicitly from 0/NULL/nullptr only, and from other
// integers only by an explicit cast, as handles travel through LPARAM.
// A handle of a narrower kind converts implicitly to a wider one
// (HFONT -> HGDIOBJ), as the Windows functions that take the wider kind expect.
template <class Tag>
struct WinHandle {
    uint32_t winsi_value; // the table value; read it with HandleToUlong or a cast

    WinHandle() = default;
    constexpr WinHandle(std::nullptr_t) noexcept : winsi_value(0) {}
    template <class I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>, int> = 0>
    constexpr explicit WinHandle(I value) noexcept : winsi_value(static_cast<uint32_t>(value)) {}
    template <class Other, std::enable_if_t<std::is_base_of_v<Tag, Other> && !std::is_same_v<Tag, Other>, int> = 0>
    constexpr WinHandle(WinHandle<Other> other) noexcept : winsi_value(other.winsi_value) {}

    // Between unrelated kinds only by an explicit cast, as (HBITMAP)LoadImage(...).
    template <class Other, std::enable_if_t<!std::is_base_of_v<Tag, Other> && !std::is_same_v<Tag, Other>, int> = 0>
    constexpr explicit WinHandle(WinHandle<Other> other) noexcept : winsi_value(other.winsi_value) {}

    constexpr explicit operator bool() const noexcept { return winsi_value != 0; }
    template <class I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>, int> = 0>
    constexpr explicit operator I() const noexcept { return static_cast<I>(winsi_value); }

    friend constexpr bool operator==(WinHandle a, WinHandle b) noexcept { return a.winsi_value == b.winsi_value; }
    friend constexpr bool operator!=(WinHandle a, WinHandle b) noexcept { return a.winsi_value != b.winsi_value; }
    friend constexpr bool operator<(WinHandle a, WinHandle b) noexcept { return a.winsi_value < b.winsi_value; }
};

namespace winsi_tags {
struct Handle {};          // kernel objects: files, processes, threads, tokens
struct Global {};          // global memory blocks and loaded resources
struct Module {};          // HMODULE and HINSTANCE
struct Resource {};        // HRSRC
struct Key {};             // registry keys
struct Window {};          // HWND
struct Menu {};            // HMENU
struct DeviceContext {};   // HDC
struct GdiObject {};       // HGDIOBJ and its kinds below
struct Font : GdiObject {};
struct Bitmap : GdiObject {};
struct Palette : GdiObject {};
struct Brush : GdiObject {};
struct Pen : GdiObject {};
struct Icon {};            // HICON and HCURSOR
struct Monitor {};         // HMONITOR
} // namespace winsi_tags

typedef WinHandle<winsi_tags::Handle> HANDLE;
typedef WinHandle<winsi_tags::Global> HGLOBAL;
typedef WinHandle<winsi_tags::Module> HMODULE;
typedef HMODULE HINSTANCE;
typedef WinHandle<winsi_tags::Resource> HRSRC;
typedef WinHandle<winsi_tags::Key> HKEY;
typedef WinHandle<winsi_tags::Window> HWND;
typedef WinHandle<winsi_tags::Menu> HMENU;
typedef WinHandle<winsi_tags::DeviceContext> HDC;
typedef WinHandle<winsi_tags::GdiObject> HGDIOBJ;
typedef WinHandle<winsi_tags::Font> HFONT;
typedef WinHandle<winsi_tags::Bitmap> HBITMAP;
typedef WinHandle<winsi_tags::Palette> HPALETTE;
typedef WinHandle<winsi_tags::Brush> HBRUSH;
typedef WinHandle<winsi_tags::Pen> HPEN;
typedef WinHandle<winsi_tags::Icon> HICON;
typedef HICON HCURSOR;
typedef WinHandle<winsi_tags::Monitor> HMONITOR;
typedef HANDLE* PHANDLE;
typedef HANDLE* LPHANDLE;
typedef HKEY* PHKEY;

static_assert(sizeof(HANDLE) == 4 && std::is_trivially_copyable_v<HANDLE> && std::is_standard_layout_v<HANDLE>,
              "handles keep the 32-bit layout of the records that carry them");
static_assert(sizeof(HFONT) == 4 && sizeof(HWND) == 4 && sizeof(HGLOBAL) == 4);
// Every kind is complete from here on and a plain 32-bit value, returned as
// C returns one: the C-linkage functions that return handles are checked as
// returning that, where an incomplete kind would be reported as a type C
// might not return alike.
template <class... H>
constexpr bool winsi_plain_handles = ((sizeof(H) == 4 && std::is_trivial_v<H> && std::is_standard_layout_v<H>) && ...);
static_assert(winsi_plain_handles<HANDLE, HGLOBAL, HMODULE, HRSRC, HKEY, HWND, HMENU, HDC, HGDIOBJ, HFONT, HBITMAP,
                                  HPALETTE, HBRUSH, HPEN, HICON, HMONITOR>);

// Handle values stored in records are plain 32-bit numbers.
template <class Tag>
constexpr ULONG HandleToUlong(WinHandle<Tag> h) noexcept { return h.winsi_value; }
template <class Tag>
constexpr LONG HandleToLong(WinHandle<Tag> h) noexcept { return static_cast<LONG>(h.winsi_value); }
constexpr HANDLE UlongToHandle(ULONG v) noexcept { return HANDLE(v); }
constexpr HANDLE LongToHandle(LONG v) noexcept { return HANDLE(static_cast<ULONG>(v)); }

#define INVALID_HANDLE_VALUE (HANDLE(0xFFFFFFFFu))

typedef union _LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    };
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;

typedef union _ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    };
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
} ULARGE_INTEGER, *PULARGE_INTEGER;

// 100-ns ticks since 1601-01-01 UTC.
typedef struct _FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;

typedef struct _SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek; // 0 = Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
} SYSTEMTIME, *PSYSTEMTIME, *LPSYSTEMTIME;

typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT, *PRECT, *LPRECT;
typedef const RECT* LPCRECT;

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT, *PPOINT, *LPPOINT;

typedef struct tagSIZE {
    LONG cx;
    LONG cy;
} SIZE, *PSIZE, *LPSIZE;

typedef struct _LUID {
    DWORD LowPart;
    LONG HighPart;
} LUID, *PLUID;

typedef struct _GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} GUID;
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
inline bool operator==(const GUID& a, const GUID& b) noexcept {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}

static_assert(sizeof(FILETIME) == 8 && sizeof(SYSTEMTIME) == 16 && sizeof(GUID) == 16);

#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)(((DWORD_PTR)(w)) & 0xff))
#define HIBYTE(w) ((BYTE)((((DWORD_PTR)(w)) >> 8) & 0xff))
#define MAKEWORD(a, b) ((WORD)(((BYTE)(((DWORD_PTR)(a)) & 0xff)) | ((WORD)((BYTE)(((DWORD_PTR)(b)) & 0xff))) << 8))
#define MAKELONG(a, b) ((LONG)(((WORD)(((DWORD_PTR)(a)) & 0xffff)) | ((DWORD)((WORD)(((DWORD_PTR)(b)) & 0xffff))) << 16))

#endif // RC_INVOKED
