// Data protection over OpenSSL's libcrypto: AES-256-GCM with a random key of
// the user (or of the machine), the blob's header, the entropy and the
// description bound in as associated data.
#include <windows.h>

#include <wincrypt.h>

#include <cstring>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "files_core.h"
#include "sys_store.h"
#include "winsi_internal.h"

namespace winsi::detail {

namespace {

// Turns caller data into a self-describing encrypted blob and back. protect builds a header from
// the magic, version, scope, user hash and description, then appends nonce, ciphertext and tag;
// unprotect reads the same layout, so the two must change together. Both hold tableMutex while
// they get the key through keyOf, rebuild the same associated data for gcm and hand the result out
// through deliver. Only protect lets keyOf create a key. The two exported functions forward to
// them and turn std::bad_alloc into an error code.
constexpr char kMagic[4] = {'W', 'S', 'D', 'P'};
constexpr uint8_t kVersion = 1;
// None of these sizes is stored in the blob, so changing one makes existing blobs unreadable
// unless kVersion changes with it.
constexpr size_t kKeySize = 32, kNonceSize = 12, kTagSize = 16, kUserHashSize = 16;

// Holds a key or plaintext and zeroes the buffer on every way out of the scope, early returns and
// exceptions included.
struct Wiped {
    std::string bytes;
    ~Wiped() {
        if (!bytes.empty())
            ::explicit_bzero(bytes.data(), bytes.size());
    }
};

std::string userHash(bool machine) {
    // The leading \x01 keeps the machine scope's hash apart from that of a user named "machine".
    // Only the first 16 of SHA-256's 32 bytes are kept.
    std::string who = machine ? std::string("\x01machine") : configString("user", "user");
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(who.data(), who.size(), digest, &n, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<char*>(digest), kUserHashSize);
}

// The key file's bytes, made on first use. False when it cannot be had.
bool keyOf(bool machine, bool create, Wiped& key) {
    std::string user = configString("user", "user");
    // A slash would split the file name into folders: "a/b" becomes "a_b".
    for (char& c : user)
        if (c == '/')
            c = '_';
    std::string path = ensureSystemDrive() + "/StandIn/Secrets/dpapi-" + (machine ? std::string("machine") : user) + ".key";
    // The first pass reads the key or creates it, the second reads back what is then on disk. A
    // file of the wrong size fails at once and is not replaced, since blobs may depend on it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (auto bytes = readStoreFile(path)) {
            key.bytes = std::move(*bytes);
            return key.bytes.size() == kKeySize;
        }
        if (!create)
            return false;
        Wiped fresh;
        fresh.bytes.resize(kKeySize);
        if (RAND_bytes(reinterpret_cast<unsigned char*>(fresh.bytes.data()), int(kKeySize)) != 1)
            return false;
        // EEXIST counts as success because the next pass picks up the key that won; using the
        // fresh one instead would make blobs nobody could open later.
        int e = createStoreFile(path, fresh.bytes, 0600);
        if (e && e != EEXIST)
            return false;
        // Read back: another process may have made it first.
    }
    return false;
}

// Little-endian whatever the host's byte order: 0x105 gives the bytes 05 01 00 00.
std::string u32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[size_t(i)] = char(v >> (8 * i));
    return s;
}

// A null blob and an empty one both give an empty string, so leaving out the entropy equals
// passing none.
std::string blobText(const DATA_BLOB* b) {
    return b && b->pbData ? std::string(reinterpret_cast<const char*>(b->pbData), b->cbData) : std::string();
}

// AES-256-GCM one way or the other; false when the tag does not verify.
bool gcm(bool encrypt, const std::string& key, const std::string& nonce, const std::string& aad,
         const std::string& in, std::string& out, std::string& tag) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return false;
    bool ok = false;
    int len = 0;
    out.assign(in.size(), '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    auto* k = reinterpret_cast<const unsigned char*>(key.data());
    auto* iv = reinterpret_cast<const unsigned char*>(nonce.data());
    // The order matters: the cipher is chosen first, then the nonce length, and only then are key
    // and nonce loaded. The update with a null output feeds the associated data, which must come
    // before the text.
    if (EVP_CipherInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt ? 1 : 0) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, int(nonce.size()), nullptr) == 1 &&
        EVP_CipherInit_ex(ctx, nullptr, nullptr, k, iv, encrypt ? 1 : 0) == 1 &&
        EVP_CipherUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(aad.data()), int(aad.size())) == 1 &&
        EVP_CipherUpdate(ctx, o, &len, reinterpret_cast<const unsigned char*>(in.data()), int(in.size())) == 1) {
        if (encrypt) {
            int fin = 0;
            tag.assign(kTagSize, '\0');
            ok = EVP_CipherFinal_ex(ctx, o + len, &fin) == 1 &&
                 EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, int(kTagSize), tag.data()) == 1;
        } else {
            int fin = 0;
            // The expected tag has to be set before the final call, as that call does the
            // comparison.
            ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, int(kTagSize), tag.data()) == 1 &&
                 EVP_CipherFinal_ex(ctx, o + len, &fin) == 1;
        }
    }
    EVP_CIPHER_CTX_free(ctx);
    // Decryption writes plaintext to out before the tag is checked, so a failure must not leave it
    // there.
    if (!ok)
        ::explicit_bzero(out.data(), out.size());
    return ok;
}

BOOL deliver(const std::string& bytes, DATA_BLOB* out) {
    // At least one byte is requested, so an empty result still has a non-null pointer. The caller
    // owns the block and frees it with LocalFree.
    auto* block = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, std::max<size_t>(bytes.size(), 1)));
    if (!block)
        return FALSE;
    std::memcpy(block, bytes.data(), bytes.size());
    out->pbData = block;
    out->cbData = DWORD(bytes.size());
    return TRUE;
}

BOOL protect(DATA_BLOB* in, LPCWSTR description, DATA_BLOB* entropy, PVOID reserved, DWORD flags, DATA_BLOB* out) {
    if (!in || !out || reserved || (in->cbData && !in->pbData))
        return files::fail(ERROR_INVALID_PARAMETER, BOOL(FALSE));
    // Cleared before any work, so that the failures below leave an empty result.
    out->cbData = 0;
    out->pbData = nullptr;
    const bool machine = flags & CRYPTPROTECT_LOCAL_MACHINE;
    std::lock_guard lock(tableMutex());
    Wiped key;
    if (!keyOf(machine, true, key))
        return files::fail(ERROR_ACCESS_DENIED, BOOL(FALSE));
    std::string desc = description ? wideToUtf8(description) : std::string();
    std::string header = std::string(kMagic, 4) + char(kVersion) + char(machine ? 1 : 0) + userHash(machine) +
                         u32(uint32_t(desc.size())) + desc;
    std::string nonce(kNonceSize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), int(kNonceSize)) != 1)
        return files::fail(ERROR_GEN_FAILURE, BOOL(FALSE));
    std::string ent = blobText(entropy);
    // The entropy is authenticated but not stored, so the caller must supply it again to decrypt.
    // Its length goes in front to fix where it begins and ends.
    std::string aad = header + nonce + u32(uint32_t(ent.size())) + ent;
    Wiped plain;
    plain.bytes = blobText(in);
    std::string cipher, tag;
    if (!gcm(true, key.bytes, nonce, aad, plain.bytes, cipher, tag))
        return files::fail(ERROR_GEN_FAILURE, BOOL(FALSE));
    return deliver(header + nonce + cipher + tag, out);
}

BOOL unprotect(DATA_BLOB* in, LPWSTR* description, DATA_BLOB* entropy, PVOID reserved, DATA_BLOB* out) {
    if (!in || !out || reserved || (in->cbData && !in->pbData))
        return files::fail(ERROR_INVALID_PARAMETER, BOOL(FALSE));
    out->cbData = 0;
    out->pbData = nullptr;
    if (description)
        *description = nullptr;
    std::string blob = blobText(in);
    // 4 + 1 + 1 + 16 + 4 = 26 bytes come before the description, so the shortest blob, with no
    // description and no data, has 26 + 12 + 16 = 54.
    constexpr size_t fixed = 4 + 1 + 1 + kUserHashSize + 4;
    if (blob.size() < fixed + kNonceSize + kTagSize || blob.compare(0, 4, kMagic, 4) != 0 || blob[4] != char(kVersion))
        return files::fail(ERROR_INVALID_DATA, BOOL(FALSE));
    const bool machine = blob[5] == 1;
    if (blob[5] != 0 && blob[5] != 1)
        return files::fail(ERROR_INVALID_DATA, BOOL(FALSE));
    uint32_t descSize = 0;
    for (int i = 0; i < 4; ++i)
        descSize |= uint32_t(uint8_t(blob[4 + 1 + 1 + kUserHashSize + size_t(i)])) << (8 * i);
    // The size check above keeps this subtraction from wrapping. A blob of 60 bytes leaves 6, so
    // descSize may be at most 6, which means an empty ciphertext.
    if (descSize > blob.size() - fixed - kNonceSize - kTagSize)
        return files::fail(ERROR_INVALID_DATA, BOOL(FALSE));
    size_t headerEnd = fixed + descSize;
    std::lock_guard lock(tableMutex());
    // Another user's blob fails here, before any key is touched.
    if (blob.compare(6, kUserHashSize, userHash(machine)) != 0)
        return files::fail(ERROR_INVALID_DATA, BOOL(FALSE));
    Wiped key;
    if (!keyOf(machine, false, key))
        return files::fail(ERROR_INVALID_DATA, BOOL(FALSE));
    std::string nonce = blob.substr(headerEnd, kNonceSize);
    std::string cipher = blob.substr(headerEnd + kNonceSize, blob.size() - headerEnd - kNonceSize - kTagSize);
    std::string tag = blob.substr(blob.size() - kTagSize);
    std::string ent = blobText(entropy);
    // Must match protect's associated data byte for byte. The header is taken from the blob as it
    // stands, so a changed description or scope byte fails the tag.
    std::string aad = blob.substr(0, headerEnd) + nonce + u32(uint32_t(ent.size())) + ent;
    Wiped plain;
    if (!gcm(false, key.bytes, nonce, aad, cipher, plain.bytes, tag))
        return files::fail(ERROR_INVALID_DATA, BOOL(FALSE));
    if (!deliver(plain.bytes, out))
        return FALSE;
    if (description) {
        std::wstring d = utf8ToWide(blob.substr(fixed, descSize));
        auto* text = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, (d.size() + 1) * sizeof(wchar_t)));
        // The plaintext has already been handed out here, so it is wiped and freed to keep a
        // failed call from returning half a result.
        if (!text) {
            ::explicit_bzero(out->pbData, out->cbData);
            LocalFree(out->pbData);
            out->pbData = nullptr;
            out->cbData = 0;
            return FALSE;
        }
        // The extra element copies the terminating NUL.
        std::copy(d.c_str(), d.c_str() + d.size() + 1, text);
        *description = text;
    }
    return TRUE;
}

} // namespace
} // namespace winsi::detail

using namespace winsi::detail;

extern "C" {

BOOL CryptProtectData(DATA_BLOB* dataIn, LPCWSTR description, DATA_BLOB* entropy, PVOID reserved,
                      CRYPTPROTECT_PROMPTSTRUCT*, DWORD flags, DATA_BLOB* dataOut) {
    // No C++ exception may cross the C interface. The prompt structure is ignored.
    try {
        return protect(dataIn, description, entropy, reserved, flags, dataOut);
    } catch (const std::bad_alloc&) {
        return winsi::files::fail(ERROR_NOT_ENOUGH_MEMORY, BOOL(FALSE));
    }
}

BOOL CryptUnprotectData(DATA_BLOB* dataIn, LPWSTR* description, DATA_BLOB* entropy, PVOID reserved,
                        CRYPTPROTECT_PROMPTSTRUCT*, DWORD, DATA_BLOB* dataOut) {
    // The flags are ignored: the scope byte in the blob decides between the user's and the
    // machine's key.
    try {
        return unprotect(dataIn, description, entropy, reserved, dataOut);
    } catch (const std::bad_alloc&) {
        return winsi::files::fail(ERROR_NOT_ENOUGH_MEMORY, BOOL(FALSE));
    }
}

} // extern "C"
