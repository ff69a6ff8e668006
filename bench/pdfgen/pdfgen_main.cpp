// bench_pdfgen KIND FILE: writes one benchmark PDF (kinds: small, pages100,
// images20mb, pages2000, graycmyk, inline, flate6, warnings); bench_pdfgen
// --list names them with their purpose and whether they are image-heavy.
#include <cstdio>
#include <exception>
#include <string>

#include "bench_pdfs.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--list") {
        for (const benchpdfs::Kind& k : benchpdfs::kinds())
            std::printf("%s\t%s\t%s\n", k.name, k.purpose, k.imageHeavy() ? "images" : "text");
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_pdfgen KIND FILE | --list\n");
        return 1;
    }
    const benchpdfs::Kind* kind = benchpdfs::findKind(argv[1]);
    if (!kind) {
        std::fprintf(stderr, "bench_pdfgen: unknown kind %s (see --list)\n", argv[1]);
        return 1;
    }
    try {
        benchpdfs::write(*kind, argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_pdfgen: %s: %s\n", argv[2], e.what());
        return 2;
    }
    return 0;
}
