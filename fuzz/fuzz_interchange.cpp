// libFuzzer entry point: any bytes through qrx's PO, CSV, XLIFF and TMX
// readers, and what reads back through their writers. A crash, a sanitizer report or a
// broken property from InterchangeCheck.h aborts.

#include "InterchangeCheck.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const halvorn::CodePage codePage = *halvorn::CodePage::Load("CP1252");
    const std::string problem =
        qrx::CheckInterchange(std::string_view(reinterpret_cast<const char *>(data), size), codePage);
    if (!problem.empty()) {
        std::fprintf(stderr, "interchange check failed: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
