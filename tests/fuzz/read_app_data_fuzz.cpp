// libFuzzer target for the workspace text reader.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "read_app_data_check.hpp"

// Any broken property is printed to standard error and aborts, so libFuzzer keeps the input as a
// crash; otherwise it returns 0.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string broken = tickwell::check_read_app_data(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!broken.empty()) {
        std::fprintf(stderr, "%s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
