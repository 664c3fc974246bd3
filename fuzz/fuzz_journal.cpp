// libFuzzer entry point: any bytes through the recovery journal's reader.
// A crash, a sanitizer report or a broken property from JournalCheck.h aborts.

#include "JournalCheck.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string problem =
        halvorn::CheckJournalInput(std::string_view(reinterpret_cast<const char *>(data), size));
    if (!problem.empty()) {
        std::fprintf(stderr, "journal check failed: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
