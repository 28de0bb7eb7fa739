// szdd-pack: the build's tool that stores a file in the MS-DOS COMPRESS (SZDD) format.
#include "platform/core/files.h"
#include "setup/dist/szdd_writer.h"

#include <cstdio>

// Exit status is 2 for a wrong number of arguments, 1 when reading or writing fails, and 0 on
// success.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "Usage: szdd-pack INPUT OUTPUT\n");
        return 2;
    }
    tarv::Result<std::string> input = tarv::files::readFile(argv[1]);
    if (!input) {
        std::fprintf(stderr, "szdd-pack: %s\n", input.error().message.c_str());
        return 1;
    }
    // For an input "meter.dll" the header records 'l'. An empty name has no last character, and
    // back() on it would be undefined.
    std::string name = tarv::files::fileNameOf(argv[1]);
    tarv::Status written = tarv::files::writeFileAtomically(
        argv[2], tarv::setup::compressSzdd(*input, name.empty() ? '\0' : name.back()), 0644);
    if (!written) {
        std::fprintf(stderr, "szdd-pack: %s\n", written.error().message.c_str());
        return 1;
    }
    return 0;
}
