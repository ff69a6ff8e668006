#pragma once
// Share flags of the C runtime's shared opens, and the opens themselves over
// Windows-form paths (the stand-in maps the path). Text and binary modes
// are the same: no CR LF translation, no end at 0x1A.
#define _SH_DENYRW 0x10
#define _SH_DENYWR 0x20
#define _SH_DENYRD 0x30
#define _SH_DENYNO 0x40
#define _SH_SECURE 0x80

#ifndef RC_INVOKED
#include <cstdio>

#ifdef __cplusplus
extern "C" {
#endif

// NULL with errno (ENOENT, EACCES for a folder, a read-only file opened for
// writing or a share conflict, EINVAL for a bad mode) and the last error set.
// The stream owns its descriptor and share lock until fclose; it is a stream
// of the stand-in's own, so fileno() gives -1 (use the stream functions).
FILE* _wfsopen(const wchar_t* path, const wchar_t* mode, int shflag);
FILE* _fsopen(const char* path, const char* mode, int shflag);
FILE* _wfopen(const wchar_t* path, const wchar_t* mode);

#ifdef __cplusplus
}
#endif
#endif // RC_INVOKED
