// A language library that, against the rule, carries code: its constructor
// writes a marker file when the module's code ever runs.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

__attribute__((constructor)) static void trapRan() {
    if (const char* marker = getenv("WINSI_TRAP_MARKER")) {
        int fd = open(marker, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0)
            close(fd);
    }
}
