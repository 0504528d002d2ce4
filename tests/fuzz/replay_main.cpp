// Replays inputs through a fuzz target's entry point without the fuzzer:
// every file named on the command line, and every file below each directory
// named there, in name order. A sanitizer report or a broken promise of the
// code under test aborts the run and names the input.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const fs::path arg(argv[i]);
        if (fs::is_directory(arg)) {
            for (const auto& e : fs::recursive_directory_iterator(arg))
                if (e.is_regular_file())
                    inputs.push_back(e.path());
        } else if (fs::is_regular_file(arg)) {
            inputs.push_back(arg);
        } else {
            static_cast<void>(std::fprintf(stderr, "%s: no such file or directory\n", argv[i]));
            return 2;
        }
    }
    if (inputs.empty()) {
        static_cast<void>(std::fprintf(stderr, "no inputs to replay\n"));
        return 2;
    }
    std::sort(inputs.begin(), inputs.end());
    for (const auto& path : inputs) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.eof() && in.fail()) {
            static_cast<void>(std::fprintf(stderr, "%s: cannot read\n", path.c_str()));
            return 2;
        }
        static_cast<void>(std::fprintf(stderr, "replaying %s (%zu bytes)\n", path.c_str(), bytes.size()));
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("%zu inputs replayed\n", inputs.size());
    return 0;
}
