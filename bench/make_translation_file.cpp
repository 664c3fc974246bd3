// Writes a large translation file for trying the editor by hand:
//   make_translation_file COUNT PATH [saved|killer|killer-shuffled]
// With "saved" the entries come in the order in which the editor saves an
// opened document: completed from the catalogue and sorted by English.
// "killer" writes the order that is the sort's worst case (Adversary.h),
// "killer-shuffled" the same entries shuffled.

#include "Generator.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>

int main(int argc, char *argv[])
{
    using halvorn::bench::FileOrder;
    FileOrder order = FileOrder::Generated;
    const std::string_view name = argc == 4 ? argv[3] : "";
    if (name == "saved")
        order = FileOrder::Saved;
    else if (name == "killer")
        order = FileOrder::Killer;
    else if (name == "killer-shuffled")
        order = FileOrder::KillerShuffled;
    if (argc < 3 || argc > 4 || (argc == 4 && order == FileOrder::Generated)) {
        std::fprintf(stderr, "usage: %s COUNT PATH [saved|killer|killer-shuffled]\n", argv[0]);
        return 2;
    }
    const std::size_t count = std::strtoull(argv[1], nullptr, 10);
    const std::string bytes = halvorn::bench::MakeFileBytes(count, order);
    std::ofstream out(argv[2], std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("%zu entries, %zu bytes\n", count, bytes.size());
    return 0;
}
