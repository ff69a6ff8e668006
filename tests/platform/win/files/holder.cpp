// Holds a file open without sharing for another process's test: opens the
// Windows path in argv[1] with _SH_DENYRW, says "held", and closes it when
// its standard input ends.
#include <windows.h>

#include <share.h>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    FILE* f = _fsopen(argv[1], "r+b", _SH_DENYRW);
    if (!f)
        return 3;
    if (::write(1, "held\n", 5) != 5)
        return 4;
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    fclose(f);
    return 0;
}
