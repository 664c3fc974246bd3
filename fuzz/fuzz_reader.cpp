// libFuzzer entry point: any bytes through the translation file reader.
// A crash, a sanitizer report or a broken property from ReaderCheck.h aborts.

#include "ReaderCheck.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string problem = halvorn::CheckReader(std::string_view(reinterpret_cast<const char *>(data), size));
    if (!problem.empty()) {
        std::fprintf(stderr, "reader check failed: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
