// A child program for the process tests (plain Linux code):
//   exit N | sleep MS | args FILE ARG... | env FILE | marker FILE
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2)
        return 0;
    const char* what = argv[1];
    if (!std::strcmp(what, "exit") && argc > 2)
        return std::atoi(argv[2]);
    if (!std::strcmp(what, "sleep") && argc > 2) {
        usleep(useconds_t(std::atoi(argv[2])) * 1000);
        return 0;
    }
    if (argc > 2) {
        FILE* f = std::fopen(argv[2], "w");
        if (!f)
            return 100;
        if (!std::strcmp(what, "args"))
            for (int i = 0; i < argc; ++i)
                std::fprintf(f, "%s\n", i == 2 ? "FILE" : argv[i]);
        if (!std::strcmp(what, "env")) {
            const char* config = std::getenv("WINSTANDIN_CONFIG");
            char cwd[4096];
            std::fprintf(f, "%s\n%s\n", config ? config : "(none)", getcwd(cwd, sizeof cwd) ? cwd : "?");
        }
        std::fclose(f);
        return 0;
    }
    return 99;
}
