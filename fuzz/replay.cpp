// Runs a fuzz target's entry point over committed seed files, so that `make test` replays every
// fuzz corpus without libFuzzer: a seed that crashes or aborts fails the test.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    std::size_t replayed = 0;
    for (int arg = 1; arg < argc; ++arg) {
        std::error_code error;
        for (const auto& item : std::filesystem::directory_iterator(argv[arg], error)) {
            std::ifstream file(item.path(), std::ios::binary);
            const std::string seed((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size());
            ++replayed;
        }
        if (error) {
            std::cerr << "cannot read the seed folder " << argv[arg] << ": " << error.message() << '\n';
            return 1;
        }
    }
    std::cout << "replayed " << replayed << " seeds\n";
    return replayed > 0 ? 0 : 1;
}
