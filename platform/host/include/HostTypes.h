#pragma once
// The host's basic types, shared by the host and every plug-in.
// Every host object is a 32-bit id (slot plus generation, never 0) so that
// records crossing the host boundary keep their 32-bit layouts.
#include <stddef.h>
#include <stdint.h>

typedef uint8_t ASUns8;
typedef int8_t ASInt8;
typedef uint16_t ASUns16;
typedef int16_t ASInt16;
typedef uint32_t ASUns32;
typedef int32_t ASInt32;
typedef ASInt32 ASBool;      // 32 bits: records hold it as a 32-bit field
typedef ASInt32 ASErrorCode; // severity 0, system 0: the code is the error number
typedef ASUns32 ASVersion;   // (major << 16) | minor
typedef ASUns16 ASAtom;      // 0 is "no atom"
typedef char16_t ASUTF16Val;
typedef size_t ASSize_t;

#ifndef __cplusplus
#error "the host headers are C++"
#endif

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define HOST_ID_TYPE(name) typedef ASUns32 name
HOST_ID_TYPE(ExtensionID);
HOST_ID_TYPE(ASCallback);
HOST_ID_TYPE(ASFileSys);
HOST_ID_TYPE(ASPathName);
HOST_ID_TYPE(ASFile);
HOST_ID_TYPE(ASStm);
HOST_ID_TYPE(ASPlatformPath);
HOST_ID_TYPE(ASFolderIterator);
HOST_ID_TYPE(ASText);
HOST_ID_TYPE(ASCab);
HOST_ID_TYPE(PDDoc);
HOST_ID_TYPE(PDPage);
HOST_ID_TYPE(AVDoc);
HOST_ID_TYPE(AVWindow);
HOST_ID_TYPE(AVMenubar);
HOST_ID_TYPE(AVMenu);
HOST_ID_TYPE(AVMenuItem);
HOST_ID_TYPE(AVCommand);
HOST_ID_TYPE(CosDoc);
HOST_ID_TYPE(ACProfileList);
HOST_ID_TYPE(ACProfile);
HOST_ID_TYPE(ACString);
HOST_ID_TYPE(HFTServer);
HOST_ID_TYPE(ESRuntime);
HOST_ID_TYPE(ESContext);
HOST_ID_TYPE(ESValue);
HOST_ID_TYPE(ESObject);
HOST_ID_TYPE(ESClass);
HOST_ID_TYPE(ESArgs);
HOST_ID_TYPE(ESResult);
#undef HOST_ID_TYPE

typedef ASUns32 ACErr; // four-character status codes, 0 = success

// A host function table: the entry array, indexed by selector. Never stored in a record.
typedef void** HFT;

// A Cos object: (Cos document id, object id); {0,0} is the null object.
struct CosObj {
    ASUns32 doc;
    ASUns32 id;
};
typedef CosObj PDAnnot;

// Window-system handles are ids of the Windows stand-in.
#include <windows.h>

#define HOST_FOURCC(a, b, c, d) \
    ((ASUns32(ASUns8(a)) << 24) | (ASUns32(ASUns8(b)) << 16) | (ASUns32(ASUns8(c)) << 8) | ASUns32(ASUns8(d)))
