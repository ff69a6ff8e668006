// The stand-in's registry hive of the current user: a text file that every
// process of the machine reads at its first registry call and writes again
// at every change. The input is the file. Every key it lists opens by its
// name, every value it lists reads by its name, and the tree read through
// the registry calls, written back by one change, reads back the same with
// that change.
#include <windows.h>

#include <winreg.h>
#include <winsi/standin.h>

#include "fuzz_support.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Deeper keys than the registry has are not walked (nor then compared).
constexpr int kDepthWalked = 512;
constexpr size_t kKeysWalked = 2000;
const wchar_t kMarker[] = L"fuzz marker";

std::string hex(const BYTE* data, DWORD size) {
    std::string out;
    char buf[4];
    for (DWORD i = 0; i < size; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", data[i]);
        out += buf;
    }
    return out;
}

std::string narrow(const std::wstring& w) {
    std::string out;
    char buf[12];
    for (wchar_t c : w) {
        if (c >= 0x20 && c < 0x7F && c != '%') {
            out += char(c);
        } else {
            std::snprintf(buf, sizeof buf, "%%%X;", unsigned(c));
            out += buf;
        }
    }
    return out;
}

// One line per key and value, in the order the registry lists them.
void walk(HKEY key, const std::string& path, int depth, std::vector<std::string>& out, size_t& keys) {
    std::vector<wchar_t> name(32768);
    std::vector<BYTE> data(1 << 16);
    for (DWORD i = 0;; ++i) {
        DWORD chars = DWORD(name.size()), type = 0, size = DWORD(data.size());
        const LONG e = RegEnumValueW(key, i, name.data(), &chars, nullptr, &type, data.data(), &size);
        if (e == ERROR_NO_MORE_ITEMS)
            break;
        if (e != ERROR_SUCCESS)
            fuzz::fail("a listed value cannot be read: " + path + " #" + std::to_string(i) + " (" +
                       std::to_string(e) + ")");
        const std::wstring n(name.data(), chars);
        if (path.empty() && n == kMarker)
            continue;
        std::vector<BYTE> again(size + 1);
        DWORD againType = 0, againSize = DWORD(again.size());
        if (RegQueryValueExW(key, n.c_str(), nullptr, &againType, again.data(), &againSize) != ERROR_SUCCESS ||
            againType != type || againSize != size || std::memcmp(again.data(), data.data(), size) != 0)
            fuzz::fail("a listed value does not read by its name: " + path + " \"" + narrow(n) + "\"");
        out.push_back(path + " \"" + narrow(n) + "\"=" + std::to_string(type) + ":" + hex(data.data(), size));
    }
    for (DWORD i = 0; depth < kDepthWalked && keys < kKeysWalked; ++i) {
        DWORD chars = DWORD(name.size());
        const LONG e = RegEnumKeyExW(key, i, name.data(), &chars, nullptr, nullptr, nullptr, nullptr);
        if (e == ERROR_NO_MORE_ITEMS)
            break;
        if (e != ERROR_SUCCESS)
            fuzz::fail("a listed key cannot be named: " + path + " #" + std::to_string(i));
        const std::wstring n(name.data(), chars);
        const std::string sub = path + "\\" + narrow(n);
        HKEY child = nullptr;
        if (RegOpenKeyExW(key, n.c_str(), 0, KEY_READ, &child) != ERROR_SUCCESS)
            fuzz::fail("a listed key does not open by its name: " + sub);
        ++keys;
        out.push_back(sub);
        walk(child, sub, depth + 1, out, keys);
        RegCloseKey(child);
    }
}

std::vector<std::string> tree() {
    std::vector<std::string> out;
    size_t keys = 0;
    walk(HKEY_CURRENT_USER, "", 0, out, keys);
    return out;
}

// Forgets the hives read so far (and nothing of the configuration), so the
// next registry call reads the file again.
void reread() {
    winsi::Config same;
    same.values = winsi::effectiveConfig();
    for (const auto& line : winsi::resetForTest(same))
        fuzz::fail("the stand-in cannot be reset: " + line);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpOnce();
    std::string user = winsi::configValue("user").value_or("user");
    for (char& c : user)
        if (c == '/')
            c = '_';
    fuzz::writeFile(L"C:\\StandIn\\Registry\\HKCU-" + fuzz::widen(user) + L".reg", data, size);
    reread();
    std::vector<std::string> before;
    {
        fuzz::LeftoverCheck check;
        before = tree();
        const DWORD one = 1;
        if (RegSetValueExW(HKEY_CURRENT_USER, kMarker, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one),
                           sizeof one) != ERROR_SUCCESS)
            fuzz::fail("a value cannot be set in the hive");
    }
    reread();
    fuzz::LeftoverCheck check;
    DWORD back = 0, type = 0, bytes = sizeof back;
    if (RegQueryValueExW(HKEY_CURRENT_USER, kMarker, nullptr, &type, reinterpret_cast<BYTE*>(&back), &bytes) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || back != 1)
        fuzz::fail("a value set in the hive did not read back");
    const std::vector<std::string> after = tree();
    if (after != before) {
        std::string report = "the hive reads back otherwise after a change:\n";
        for (size_t i = 0; i < before.size() || i < after.size(); ++i) {
            const std::string a = i < before.size() ? before[i] : "(none)";
            const std::string b = i < after.size() ? after[i] : "(none)";
            if (a != b) {
                report += "  was " + a + "\n  now " + b + "\n";
                break;
            }
        }
        fuzz::fail(report);
    }
    return 0;
}
