// The floor for opening a file, as a whole process: read the file, walk its
// entries (the length prefixes, the texts skipped), make a key of each
// English text's first bytes with its position, and std::sort the keys.
// Nothing is kept, shown or checked beyond what the walk needs; the editor's
// Open does all of this and more, so no program that opens the file can be
// much faster. Prints the entry that sorts first, so that nothing is left out
// by the compiler.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Key {
    std::uint64_t prefix;  // the first 8 bytes, the first one highest
    std::uint32_t length;
    std::uint32_t entry;
};

bool ReadFile(const char *path, std::string &bytes)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char chunk[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

}  // namespace

int main(int argc, char *argv[])
{
    std::string bytes;
    if (argc != 2 || !ReadFile(argv[1], bytes)) {
        std::fprintf(stderr, "usage: open_floor FILE.qrx\n");
        return 2;
    }
    std::size_t pos = 0;
    auto length = [&bytes, &pos]() -> std::uint64_t {
        std::uint64_t n = 0;
        for (int shift = 0; pos < bytes.size() && shift < 35; shift += 7) {
            const auto b = static_cast<std::uint8_t>(bytes[pos++]);
            n |= std::uint64_t(b & 0x7F) << shift;
            if ((b & 0x80) == 0)
                break;
        }
        return std::min<std::uint64_t>(n, bytes.size() - pos);
    };
    auto count32 = [&bytes, &pos]() {
        std::uint32_t v = 0;
        if (bytes.size() - pos >= 4)
            std::memcpy(&v, bytes.data() + pos, 4);
        pos += 4;
        return v;
    };
    count32();             // the version
    pos += length();       // the language
    pos += length();       // the author
    const std::uint32_t count = count32();

    std::vector<Key> keys;
    keys.reserve(std::min<std::size_t>(count, bytes.size() / 2));
    for (std::uint32_t i = 0; i < count && pos < bytes.size(); ++i) {
        const std::uint64_t n = length();
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + pos, std::min<std::uint64_t>(n, 8));
        keys.push_back({__builtin_bswap64(word), static_cast<std::uint32_t>(n), i});
        pos += n;
        pos += length();  // the translation
    }
    std::sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
        return a.prefix != b.prefix ? a.prefix < b.prefix : a.length < b.length;
    });
    std::printf("%zu entries, the first %u\n", keys.size(), keys.empty() ? 0u : keys.front().entry);
    return 0;
}
