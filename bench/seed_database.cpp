// seed_database S|M|L <data-home>: stores a generated workspace as the program
// would after a save, in <data-home>/<identifier>/, for start-up benchmarks
// that open a database already holding data.
#include <cstdio>
#include <filesystem>

#include "bench/workspace_generator.hpp"
#include "storage/app_handle.hpp"
#include "storage/load_save.hpp"

int main(int argc, char** argv) {
    const auto size = argc == 3 ? tickwell::workspace_size_named(argv[1]) : std::nullopt;
    if (!size) {
        std::fprintf(stderr, "usage: seed_database S|M|L <data-home>\n");
        return 2;
    }
    const tickwell::AppHandle app = tickwell::app_handle_for_base(argv[2]);
    auto saved = tickwell::save_data(app, tickwell::generate_workspace(*size));
    if (!saved) {
        std::fprintf(stderr, "seed_database: %s\n", saved.message().c_str());
        return 1;
    }
    return 0;
}
