// Writes a large translation file for trying the editor by hand:
//   make_translation_file COUNT PATH [saved]
// With "saved" the entries come in the order in which the editor saves an
// opened document: completed from the catalogue and sorted by English.

#include "Generator.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>

int main(int argc, char *argv[])
{
    const bool saved = argc == 4 && std::string_view(argv[3]) == "saved";
    if (argc != 3 && !saved) {
        std::fprintf(stderr, "usage: %s COUNT PATH [saved]\n", argv[0]);
        return 2;
    }
    const std::size_t count = std::strtoull(argv[1], nullptr, 10);
    using halvorn::bench::FileOrder;
    const std::string bytes = halvorn::bench::MakeFileBytes(count, saved ? FileOrder::Saved : FileOrder::Generated);
    std::ofstream out(argv[2], std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("%zu entries, %zu bytes\n", count, bytes.size());
    return 0;
}
