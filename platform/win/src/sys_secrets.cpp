// The LSA secret store: one file of hex-encoded names and values, mode
// 0600, read at every call and replaced atomically at every change.
// Secrets are journaled by name and size only; buffers are wiped.
#include <windows.h>

#include <ntsecapi.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "sys_store.h"
#include "winsi_internal.h"

namespace winsi::detail {

namespace {

// Wiped when it goes.
struct Secret {
    std::string bytes;
    Secret() = default;
    explicit Secret(std::string b) : bytes(std::move(b)) {}
    Secret(const Secret&) = default;
    Secret& operator=(const Secret&) = default;
    ~Secret() { wipe(); }
    void wipe() {
        if (!bytes.empty())
            ::explicit_bzero(bytes.data(), bytes.size());
    }
};

// A snapshot that lives for one call: load fills it, the caller changes it and save writes it out.
// Nothing is kept between calls, so a failed save leaves no stale copy in memory to undo.
struct Store {
    std::map<std::wstring, std::pair<std::wstring, Secret>> entries; // folded name -> name, value
};

std::string storePath() { return ensureSystemDrive() + "/StandIn/Secrets/lsa.dat"; }

// Each line is the hex of the name, an equals sign and the hex of the value. Name A with value hi
// reads 41=6869. Hex keeps equals signs and newlines out of both fields, so the first of each is a
// true separator.
bool load(Store& s) {
    int error = 0;
    auto text = readStoreFile(storePath(), &error);
    // A file that does not exist yet counts as an empty store, which lets the first secret be
    // stored. Other read errors must fail, or the next save would replace a store that could not
    // be read with a nearly empty one.
    if (!text)
        return error == ENOENT;
    Secret whole(std::move(*text));
    const std::string& t = whole.bytes;
    size_t pos = 0;
    while (pos < t.size()) {
        size_t end = t.find('\n', pos);
        // The last line may lack its newline.
        if (end == std::string::npos)
            end = t.size();
        std::string_view line(t.data() + pos, end - pos);
        pos = end + 1;
        size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        auto name = fromHex(std::string(line.substr(0, eq)));
        auto value = fromHex(std::string(line.substr(eq + 1)));
        // A line that does not decode is left out of the map, so the next save writes the file
        // without it.
        if (!name || !value)
            continue;
        std::wstring n = utf8ToWide(*name);
        // The folded name is the key and the spelling as written stays in the entry. When two
        // lines fold to the same key, the later one wins.
        s.entries[foldCase(n)] = {n, Secret(std::move(*value))};
        ::explicit_bzero(value->data(), value->size());
    }
    return true;
}

// Rewrites the whole file from the map, in the order of the folded names. Returns 0 or an errno,
// so callers read nonzero as failure.
int save(const Store& s) {
    Secret text;
    for (const auto& [key, entry] : s.entries)
        text.bytes += toHex(wideToUtf8(entry.first)) + "=" + toHex(entry.second.bytes) + "\n";
    return writeStoreFile(storePath(), text.bytes, 0600);
}

// Holds the access mask granted at open. The store and retrieve calls test this mask and do not
// ask for the admin setting again.
struct PolicyObj : HandleObject {
    ACCESS_MASK access = 0;
    std::string describe() const override { return "local security policy"; }
};

// Blocks handed out by LsaRetrievePrivateData and not yet freed. The set is allocated once and not
// destroyed, so it stays usable while other statics are torn down at exit.
std::set<void*>& lsaBuffers() {
    static auto* b = new std::set<void*>;
    return *b;
}

// The initializer runs for its side effect, registering two functions: one frees the blocks still
// out, the other returns a line for each of them.
const bool kResetHook = [] {
    registerResetHook(
        "LSA buffers",
        [] {
            for (void* p : lsaBuffers())
                std::free(p);
            lsaBuffers().clear();
        },
        [] {
            std::vector<std::string> out;
            for (void* p : lsaBuffers()) {
                // The widest 64-bit pointer, 0x and 16 digits, makes 47 characters with this text,
                // so the line and its NUL just fit in 48.
                char line[48];
                std::snprintf(line, sizeof line, "%p not freed with LsaFreeMemory", p);
                out.push_back(line);
            }
            return out;
        });
    return true;
}();

// Length counts bytes, not characters, and the text needs no NUL. With a 2-byte wchar_t, Length 6
// gives 3 characters and Length 5 is refused. A null Buffer is accepted when Length is 0 and gives
// an empty string.
bool readString(const LSA_UNICODE_STRING* s, std::wstring& out) {
    if (!s || (s->Length && !s->Buffer) || s->Length % sizeof(wchar_t))
        return false;
    out.assign(s->Buffer ? s->Buffer : L"", s->Length / sizeof(wchar_t));
    return true;
}

std::shared_ptr<PolicyObj> policyOf(LSA_HANDLE h) { return handleGetAs<PolicyObj>(raw(h), Kind::Policy); }

} // namespace
} // namespace winsi::detail

using namespace winsi::detail;

extern "C" {

NTSTATUS LsaOpenPolicy(PLSA_UNICODE_STRING systemName, PLSA_OBJECT_ATTRIBUTES, ACCESS_MASK access, PLSA_HANDLE policy) {
    if (!policy)
        return STATUS_INVALID_PARAMETER;
    *policy = nullptr;
    if (systemName && systemName->Length)
        return STATUS_INVALID_PARAMETER; // the local system only
    constexpr ACCESS_MASK privileged = POLICY_CREATE_SECRET | POLICY_GET_PRIVATE_INFORMATION;
    // Rights are decided here, once. A caller without the admin setting can still open a policy
    // that asks for neither of these two rights.
    if ((access & privileged) && !configBool("admin"))
        return STATUS_ACCESS_DENIED;
    auto obj = std::make_shared<PolicyObj>();
    obj->access = access;
    // Handle 0 means the table took no entry, and the caller's handle then stays null.
    uint32_t h = handleAdd(Kind::Policy, obj);
    if (!h)
        return STATUS_NO_MEMORY;
    *policy = LSA_HANDLE(h);
    return STATUS_SUCCESS;
}

NTSTATUS LsaStorePrivateData(LSA_HANDLE policy, PLSA_UNICODE_STRING keyName, PLSA_UNICODE_STRING privateData) {
    try {
        // Held from load to save, so two threads cannot both read the old file and lose one of the
        // changes.
        std::lock_guard lock(tableMutex());
        auto p = policyOf(policy);
        if (!p)
            return STATUS_INVALID_HANDLE;
        if (!(p->access & POLICY_CREATE_SECRET))
            return STATUS_ACCESS_DENIED;
        std::wstring name, value;
        // A null privateData asks for removal, while one with Length 0 stores an empty value.
        if (!readString(keyName, name) || name.empty() || (privateData && !readString(privateData, value)))
            return STATUS_INVALID_PARAMETER;
        Store s;
        if (!load(s))
            return STATUS_ACCESS_DENIED;
        std::wstring key = foldCase(name);
        if (!privateData) {
            // erase gives 0 when the name is absent, and the file is then not rewritten.
            if (s.entries.erase(key) && save(s))
                return STATUS_ACCESS_DENIED;
            journalAppend("secret", "secret " + wideToUtf8(name) + " removed");
            return STATUS_SUCCESS;
        }
        Secret bytes(wideToUtf8(value));
        ::explicit_bzero(value.data(), value.size() * sizeof(wchar_t));
        // The size journaled is that of the UTF-8 form, so a single é counts as 2 bytes whatever
        // the caller's Length said.
        size_t count = bytes.bytes.size();
        // Replaces an entry whose name differs in case alone, and the new spelling is kept.
        s.entries[key] = {name, bytes};
        if (save(s))
            return STATUS_ACCESS_DENIED;
        journalAppend("secret", "secret " + wideToUtf8(name) + " stored, " + std::to_string(count) + " bytes");
        return STATUS_SUCCESS;
    } catch (const std::bad_alloc&) {
        return STATUS_NO_MEMORY;
    }
}

NTSTATUS LsaRetrievePrivateData(LSA_HANDLE policy, PLSA_UNICODE_STRING keyName, PLSA_UNICODE_STRING* privateData) {
    try {
        if (!privateData)
            return STATUS_INVALID_PARAMETER;
        *privateData = nullptr;
        std::lock_guard lock(tableMutex());
        auto p = policyOf(policy);
        if (!p)
            return STATUS_INVALID_HANDLE;
        if (!(p->access & POLICY_GET_PRIVATE_INFORMATION))
            return STATUS_ACCESS_DENIED;
        std::wstring name;
        if (!readString(keyName, name))
            return STATUS_INVALID_PARAMETER;
        Store s;
        if (!load(s))
            return STATUS_ACCESS_DENIED;
        auto it = s.entries.find(foldCase(name));
        if (it == s.entries.end())
            return STATUS_OBJECT_NAME_NOT_FOUND;
        std::wstring value = utf8ToWide(it->second.second.bytes);
        size_t bytes = value.size() * sizeof(wchar_t);
        // MaximumLength is a USHORT that also covers the NUL, so a longer value could not be
        // described without its size wrapping round.
        if (bytes > 0xFFFF - sizeof(wchar_t))
            return STATUS_INVALID_PARAMETER;
        // One block: the string record, then its characters and a NUL.
        auto* block = static_cast<unsigned char*>(std::calloc(1, sizeof(LSA_UNICODE_STRING) + bytes + sizeof(wchar_t)));
        if (!block)
            return STATUS_NO_MEMORY;
        auto* out = reinterpret_cast<LSA_UNICODE_STRING*>(block);
        // Buffer points into the same block, just past the record, so one LsaFreeMemory releases
        // both. calloc has already supplied the closing NUL.
        out->Buffer = reinterpret_cast<PWSTR>(block + sizeof(LSA_UNICODE_STRING));
        std::memcpy(out->Buffer, value.data(), bytes);
        ::explicit_bzero(value.data(), bytes);
        out->Length = USHORT(bytes);
        out->MaximumLength = USHORT(bytes + sizeof(wchar_t));
        lsaBuffers().insert(block);
        *privateData = out;
        return STATUS_SUCCESS;
    } catch (const std::bad_alloc&) {
        return STATUS_NO_MEMORY;
    }
}

NTSTATUS LsaFreeMemory(PVOID buffer) {
    if (!buffer)
        return STATUS_SUCCESS;
    std::lock_guard lock(tableMutex());
    // The set is asked before the block is touched, so an unknown or already freed pointer is
    // refused without being read.
    if (!lsaBuffers().erase(buffer))
        return STATUS_INVALID_PARAMETER;
    auto* s = static_cast<LSA_UNICODE_STRING*>(buffer);
    ::explicit_bzero(buffer, sizeof(LSA_UNICODE_STRING) + s->MaximumLength);
    std::free(buffer);
    return STATUS_SUCCESS;
}

NTSTATUS LsaClose(LSA_HANDLE policy) {
    return handleRemove(raw(policy), Kind::Policy) ? STATUS_SUCCESS : STATUS_INVALID_HANDLE;
}

ULONG LsaNtStatusToWinError(NTSTATUS status) {
    // NTSTATUS is signed and failure codes have the top bit set, so the cast lets them match the
    // unsigned labels.
    switch (uint32_t(status)) {
    case 0: return ERROR_SUCCESS;
    case 0xC0000022u: return ERROR_ACCESS_DENIED;
    case 0xC0000034u: return ERROR_FILE_NOT_FOUND;
    case 0xC000000Du: return ERROR_INVALID_PARAMETER;
    case 0xC0000008u: return ERROR_INVALID_HANDLE;
    case 0xC0000017u: return ERROR_NOT_ENOUGH_MEMORY;
    default: return 317; // ERROR_MR_MID_NOT_FOUND, as Windows for a status it cannot map
    }
}

} // extern "C"
