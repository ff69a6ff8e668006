// The "host" the Relauncher starts in the tests: leaves a marker file with
// the arguments it got (plain Linux code).
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const char* marker = std::getenv("RELAUNCH_MARKER");
    if (!marker)
        return 1;
    FILE* f = std::fopen(marker, "w");
    if (!f)
        return 2;
    for (int i = 0; i < argc; ++i)
        std::fprintf(f, "%s\n", argv[i]);
    std::fclose(f);
    return 0;
}
