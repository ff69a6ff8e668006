// The process token and its privileges, and SecureZeroMemory. The
// privileges the stand-in's user holds come from the `privileges` setting;
// enabling one is process-wide state, as on Windows' primary token.
#include <windows.h>

#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <strings.h>

#include "files_core.h"
#include "sys_system.h"
#include "winsi_internal.h"

namespace winsi::detail {

namespace {

// The index of a name is the low part of its LUID, so entries must not be moved or removed:
// SeShutdownPrivilege is 19. The two null entries keep 0 and 1 from being privileges, which leaves
// 0 free to mean unknown.
constexpr const char* kPrivilegeNames[] = {
    nullptr, nullptr, "SeCreateTokenPrivilege", "SeAssignPrimaryTokenPrivilege", "SeLockMemoryPrivilege",
    "SeIncreaseQuotaPrivilege", "SeMachineAccountPrivilege", "SeTcbPrivilege", "SeSecurityPrivilege",
    "SeTakeOwnershipPrivilege", "SeLoadDriverPrivilege", "SeSystemProfilePrivilege", "SeSystemtimePrivilege",
    "SeProfileSingleProcessPrivilege", "SeIncreaseBasePriorityPrivilege", "SeCreatePagefilePrivilege",
    "SeCreatePermanentPrivilege", "SeBackupPrivilege", "SeRestorePrivilege", "SeShutdownPrivilege",
    "SeDebugPrivilege", "SeAuditPrivilege", "SeSystemEnvironmentPrivilege", "SeChangeNotifyPrivilege",
    "SeRemoteShutdownPrivilege", "SeUndockPrivilege", "SeSyncAgentPrivilege", "SeEnableDelegationPrivilege",
    "SeManageVolumePrivilege", "SeImpersonatePrivilege", "SeCreateGlobalPrivilege",
};

// enabled stays a subset of held: AdjustTokenPrivileges enables held privileges alone, and
// privileges() drops those no longer held.
struct PrivilegeState {
    uint64_t generation = 0;   // of the configuration it was read from
    std::set<DWORD> held;
    std::set<DWORD> enabled;
};

// Brings the state up to date with the configuration before returning it, so callers need no
// refresh of their own. Hold tableMutex while using the reference, because a later call may change
// the same object.
PrivilegeState& privileges() {
    static auto* s = new PrivilegeState;
    if (s->generation != configGeneration()) {
        // The held set follows the setting; what was enabled stays enabled
        // while it is still held.
        s->generation = configGeneration();
        s->held.clear();
        std::string list = configString("privileges", "SeShutdownPrivilege");
        // Commas and semicolons become blanks, so the stream splits a list written with any of the
        // three.
        for (char& c : list)
            if (c == ',' || c == ';')
                c = ' ';
        std::istringstream words(list);
        std::string word;
        // A name missing from the table looks up as 0 and is passed over without an error.
        while (words >> word)
            if (DWORD luid = privilegeLuid(word))
                s->held.insert(luid);
        // With 19 and 20 enabled and a new setting that lists just SeShutdownPrivilege, 20 is
        // dropped and 19 stays. erase returns the next iterator, which keeps the walk valid.
        for (auto it = s->enabled.begin(); it != s->enabled.end();)
            it = s->held.count(*it) ? std::next(it) : s->enabled.erase(it);
    }
    return *s;
}

const bool kResetHook = [] {
    // Assigns a fresh state into the same object, so nothing remains enabled. The stored
    // generation goes back to 0, which makes the next call read the setting again when the
    // configuration's generation differs from that.
    registerResetHook("privileges", [] { privileges() = PrivilegeState{}; });
    return true;
}();

// Carries the access mask and the user name but no privileges. Those are shared by the whole
// process, so a change made through one token handle is seen through every other.
struct TokenObj : HandleObject {
    DWORD access = 0;
    std::string user;
    std::string describe() const override { return "token of " + user; }
};

// Shared by the A and W lookups. A system name that is not empty is refused, since other machines
// are not consulted, and *luid is written on success alone.
BOOL lookup(bool hasSystem, const std::string& name, PLUID luid) {
    if (hasSystem)
        return files::fail(ERROR_INVALID_PARAMETER, BOOL(FALSE));
    if (!luid)
        return files::fail(ERROR_INVALID_PARAMETER, BOOL(FALSE));
    DWORD value = privilegeLuid(name);
    if (!value)
        return files::fail(ERROR_NO_SUCH_PRIVILEGE, BOOL(FALSE));
    luid->LowPart = value;
    luid->HighPart = 0;
    return TRUE;
}

} // namespace

// A linear search that skips the null entries. The returned index doubles as the LUID, and 0 tells
// callers there is no such name.
DWORD privilegeLuid(const std::string& name) {
    for (DWORD i = 0; i < std::size(kPrivilegeNames); ++i)
        if (kPrivilegeNames[i] && ::strcasecmp(kPrivilegeNames[i], name.c_str()) == 0)
            return i;
    return 0;
}

bool privilegeEnabled(const std::string& name) {
    std::lock_guard lock(tableMutex());
    // An unknown name becomes 0, which does not get into the enabled set, so the answer is false.
    return privileges().enabled.count(privilegeLuid(name)) > 0;
}

} // namespace winsi::detail

using namespace winsi::detail;

extern "C" {

// The pseudo-handle for this process. OpenProcessToken accepts this value and no other.
HANDLE GetCurrentProcess(void) { return INVALID_HANDLE_VALUE; }

BOOL OpenProcessToken(HANDLE process, DWORD access, PHANDLE token) {
    if (!token)
        return winsi::files::fail(ERROR_INVALID_PARAMETER, BOOL(FALSE));
    *token = nullptr;
    if (process != INVALID_HANDLE_VALUE)
        return winsi::files::fail(ERROR_INVALID_HANDLE, BOOL(FALSE)); // only this process's token
    auto t = std::make_shared<TokenObj>();
    // The requested rights are recorded as they come and tested when the token is used.
    t->access = access;
    t->user = configString("user", "user");
    uint32_t h = handleAdd(Kind::Token, t);
    if (!h)
        return FALSE;
    *token = HANDLE(h);
    return TRUE;
}

BOOL LookupPrivilegeValueA(LPCSTR systemName, LPCSTR name, PLUID luid) {
    // A null name is looked up as an empty one and so fails with ERROR_NO_SUCH_PRIVILEGE.
    return lookup(systemName && *systemName, name ? name : "", luid);
}

BOOL LookupPrivilegeValueW(LPCWSTR systemName, LPCWSTR name, PLUID luid) {
    return lookup(systemName && *systemName, name ? wideToUtf8(name) : "", luid);
}

// Works in two stages: it first collects the wanted changes and checks the caller's buffer, then
// applies them one by one. Every failure return comes before the first change, so a call that
// returns FALSE has altered no privilege.
BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAll, PTOKEN_PRIVILEGES newState, DWORD bufferLength,
                           PTOKEN_PRIVILEGES previousState, PDWORD returnLength) {
    std::lock_guard lock(tableMutex());
    auto t = handleGetAs<TokenObj>(HandleToUlong(token), Kind::Token);
    if (!t)
        return winsi::files::fail(ERROR_INVALID_HANDLE, BOOL(FALSE));
    // Reading the old state back needs TOKEN_QUERY as well, but just when previousState is given.
    if (!(t->access & TOKEN_ADJUST_PRIVILEGES) || (previousState && !(t->access & TOKEN_QUERY)))
        return winsi::files::fail(ERROR_ACCESS_DENIED, BOOL(FALSE));
    if (!disableAll && !newState)
        return winsi::files::fail(ERROR_INVALID_PARAMETER, BOOL(FALSE));
    auto& state = privileges();
    // The previous state of what changes, when asked for.
    std::vector<LUID_AND_ATTRIBUTES> changes;
    // A separate list is needed because the loop below erases from state.enabled, which could not
    // be walked at the same time.
    std::vector<std::pair<DWORD, bool>> wanted; // luid, enable
    if (disableAll) {
        for (DWORD l : state.enabled)
            wanted.push_back({l, false});
    } else {
        for (DWORD i = 0; i < newState->PrivilegeCount; ++i) {
            const auto& p = newState->Privileges[i];
            // Known LUIDs have a high part of 0. Any other is turned into 0, which is not held,
            // and so ends up reported as not assigned.
            wanted.push_back({p.Luid.HighPart ? 0u : p.Luid.LowPart, (p.Attributes & SE_PRIVILEGE_ENABLED) != 0});
        }
    }
    if (previousState) {
        // Sized for every requested change, although fewer may be recorded. With a 4-byte count
        // and 12-byte entries, two privileges need 28 bytes.
        DWORD need = DWORD(offsetof(TOKEN_PRIVILEGES, Privileges) + sizeof(LUID_AND_ATTRIBUTES) * std::max<size_t>(1, wanted.size()));
        if (returnLength)
            *returnLength = need;
        if (bufferLength < need)
            return winsi::files::fail(ERROR_INSUFFICIENT_BUFFER, BOOL(FALSE));
        previousState->PrivilegeCount = 0;
    }
    bool allHeld = true;
    for (auto [luid, enable] : wanted) {
        bool held = state.held.count(luid) > 0;
        const char* name = luid < std::size(kPrivilegeNames) && kPrivilegeNames[luid] ? kPrivilegeNames[luid] : "?";
        // A privilege that is not held does not stop the others from being changed.
        if (!held) {
            allHeld = false;
            journalAppend("privilege", std::string(name) + " not held");
            continue;
        }
        bool was = state.enabled.count(luid) > 0;
        // Records just what really changes, with its old attributes, so passing the buffer back as
        // newState undoes the call. Each wanted entry uses at most one slot, which keeps the
        // writes within the size checked above.
        if (was != enable && previousState) {
            auto& slot = previousState->Privileges[previousState->PrivilegeCount++];
            slot.Luid = LUID{luid, 0};
            slot.Attributes = was ? SE_PRIVILEGE_ENABLED : 0;
        }
        if (enable)
            state.enabled.insert(luid);
        else
            state.enabled.erase(luid);
        journalAppend("privilege", std::string(name) + (enable ? " enabled" : " disabled"));
    }
    // The call returns TRUE even when some privileges were not held, so callers have to look at
    // the last error to learn that. Success sets it to 0 explicitly, or an old value could be
    // mistaken for this call's result.
    setLastError(allHeld ? ERROR_SUCCESS : ERROR_NOT_ALL_ASSIGNED);
    return TRUE;
}

PVOID SecureZeroMemory(PVOID destination, SIZE_T size) {
    // explicit_bzero is used because a plain memset of memory that is not read again may be
    // optimized away.
    if (destination && size)
        ::explicit_bzero(destination, size);
    return destination;
}

} // extern "C"
