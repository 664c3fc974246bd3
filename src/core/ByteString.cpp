#include "ByteString.h"

#include "misc.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace halvorn {

std::uintptr_t ByteString::make(std::string_view text)
{
    if (text.empty())
        return 0;
    // Texts of a document are at most 2147483647 bytes; longer ones can't
    // be held, as the file format can't hold them either.
    if (text.size() > 0xFFFFFFFFu - kHeader - 1)
        throw std::bad_alloc();
    auto *block = static_cast<char *>(std::malloc(kHeader + text.size() + 1));
    if (!block)
        throw std::bad_alloc();
    // A block of megabytes (a long translation typed, pasted or trimmed)
    // is filled at once, in large pages, not at a page fault every 4 kB.
    AdviseLargePages(block, kHeader + text.size() + 1);
    const auto size = static_cast<std::uint32_t>(text.size());
    std::memcpy(block, &size, kHeader);
    std::memcpy(block + kHeader, text.data(), text.size());
    block[kHeader + text.size()] = '\0';
    return reinterpret_cast<std::uintptr_t>(block);
}

}  // namespace halvorn
