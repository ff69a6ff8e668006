// A program linked with the static stand-in: prints what the stand-in sees
// and whether any shared library of the project is mapped.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

int main() {
    char user[64];
    DWORD n = sizeof user;
    if (!GetUserNameA(user, &n))
        return 2;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    bool shared = false;
    while (std::getline(maps, line))
        shared = shared || line.find("libwinstandin") != std::string::npos;
    HKEY k = nullptr;
    LONG rc = RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Probe", 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr);
    if (rc == 0)
        RegCloseKey(k);
    std::printf("user=%s shared=%d registry=%ld\n", user, shared ? 1 : 0, long(rc));
    return 0;
}
