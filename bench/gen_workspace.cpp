// gen_workspace S|M|L [seed]: prints a generated workspace as pretty JSON.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/workspace_generator.hpp"
#include "storage/json_write.hpp"

int main(int argc, char** argv) {
    // argv[1] is only read when present; a size name that is not recognised leaves size empty.
    const auto size = argc >= 2 ? tickwell::workspace_size_named(argv[1]) : std::nullopt;
    if (!size || argc > 3) {
        std::fprintf(stderr, "usage: gen_workspace S|M|L [seed]\n");
        return 2;
    }
    // Parsed as decimal; without a second argument the fixed default seed gives the same output on
    // every run.
    const std::uint64_t seed = argc == 3 ? std::strtoull(argv[2], nullptr, 10) : tickwell::kDefaultWorkspaceSeed;
    const std::string text = tickwell::app_data_to_pretty_json(tickwell::generate_workspace(*size, seed));
    // Exit 1 when stdout takes fewer bytes than the text.
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}
