// Runs a fuzzer on the files named, without libFuzzer.
#include "common/files.h"
#include "fuzz.h"

int main(int argc, char** argv) {
    REQUIRE(argc > 1);
    for (int i = 1; i < argc; ++i) {
        std::fprintf(stderr, "%s\n", argv[i]);
        const auto input = kelvaro::read_file(argv[i]);
        REQUIRE(input);
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input->data()), input->size());
    }
}
