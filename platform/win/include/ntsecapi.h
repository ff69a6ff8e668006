#pragma once
// The Local Security Authority's private data (secrets), kept by the
// stand-in in C:\StandIn\Secrets\lsa.dat (mode 0600, replaced atomically).
// Opening the policy with POLICY_CREATE_SECRET or
// POLICY_GET_PRIVATE_INFORMATION needs the `admin` setting. Secrets are
// journaled only as "stored, n bytes" or "removed", never their value.
#include "windef.h"

#define POLICY_VIEW_LOCAL_INFORMATION 0x00000001L
#define POLICY_GET_PRIVATE_INFORMATION 0x00000004L
#define POLICY_CREATE_SECRET 0x00000020L
#define POLICY_ALL_ACCESS 0x000F0FFFL

#ifndef RC_INVOKED

#define STATUS_SUCCESS ((NTSTATUS)0x00000000L)
#define STATUS_ACCESS_DENIED ((NTSTATUS)0xC0000022L)
#define STATUS_OBJECT_NAME_NOT_FOUND ((NTSTATUS)0xC0000034L)
#define STATUS_INVALID_PARAMETER ((NTSTATUS)0xC000000DL)
#define STATUS_INVALID_HANDLE ((NTSTATUS)0xC0000008L)
#define STATUS_NO_MEMORY ((NTSTATUS)0xC0000017L)

namespace winsi_tags {
struct LsaPolicy {};
} // namespace winsi_tags
typedef WinHandle<winsi_tags::LsaPolicy> LSA_HANDLE;
static_assert(winsi_plain_handles<LSA_HANDLE>);
typedef LSA_HANDLE* PLSA_HANDLE;

// Lengths in bytes: with the 4-byte wchar_t here, 4 a character.
typedef struct _LSA_UNICODE_STRING {
    USHORT Length;
    USHORT MaximumLength;
    PWSTR Buffer;
} LSA_UNICODE_STRING, *PLSA_UNICODE_STRING;

typedef struct _LSA_OBJECT_ATTRIBUTES {
    ULONG Length;
    HANDLE RootDirectory;
    PLSA_UNICODE_STRING ObjectName;
    ULONG Attributes;
    PVOID SecurityDescriptor;
    PVOID SecurityQualityOfService;
} LSA_OBJECT_ATTRIBUTES, *PLSA_OBJECT_ATTRIBUTES;

#ifdef __cplusplus
extern "C" {
#endif

// Only the local system (systemName NULL or empty).
NTSTATUS LsaOpenPolicy(PLSA_UNICODE_STRING systemName, PLSA_OBJECT_ATTRIBUTES attributes, ACCESS_MASK access,
                       PLSA_HANDLE policy);
// data NULL removes the secret (removing a missing one succeeds).
NTSTATUS LsaStorePrivateData(LSA_HANDLE policy, PLSA_UNICODE_STRING keyName, PLSA_UNICODE_STRING privateData);
// *privateData is freed with LsaFreeMemory; a missing secret answers
// STATUS_OBJECT_NAME_NOT_FOUND.
NTSTATUS LsaRetrievePrivateData(LSA_HANDLE policy, PLSA_UNICODE_STRING keyName, PLSA_UNICODE_STRING* privateData);
// Wipes and frees what LsaRetrievePrivateData handed out.
NTSTATUS LsaFreeMemory(PVOID buffer);
NTSTATUS LsaClose(LSA_HANDLE policy);
ULONG LsaNtStatusToWinError(NTSTATUS status);

#ifdef __cplusplus
}
#endif

#endif // RC_INVOKED
