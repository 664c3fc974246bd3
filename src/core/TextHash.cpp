/*
 * Turns a byte string into a 64-bit keyed hash. HashText asks RunHashKey for the key, whose first
 * call runs DrawKey, and passes it with the bytes to SipHash. That mixes the input into a State
 * eight bytes at a time, then a last block that carries the length. DrawKey itself uses SipHash,
 * under a makeshift key, when random bytes can't be had in full.
 */
#include "TextHash.h"

#include <chrono>
#include <cstring>
#include <sys/random.h>
#include <unistd.h>

namespace halvorn {

namespace {

constexpr std::uint64_t Rotate(std::uint64_t x, int bits)
{
    // bits must be 1 to 63: a shift by 64 would be undefined.
    return (x << bits) | (x >> (64 - bits));
}

struct State {
    std::uint64_t v0, v1, v2, v3;

    void round()
    {
        v0 += v1;
        v1 = Rotate(v1, 13);
        v1 ^= v0;
        v0 = Rotate(v0, 32);
        v2 += v3;
        v3 = Rotate(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = Rotate(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = Rotate(v1, 17);
        v1 ^= v2;
        v2 = Rotate(v2, 32);
    }
};

// Eight bytes as a little-endian number, whatever the machine's order.
std::uint64_t Little(const char *p)
{
    std::uint64_t v = 0;
    // p[7] goes in first and ends on top; the cast keeps bytes from 128 up from being
    // sign-extended over the others.
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

HashKey DrawKey()
{
    HashKey key;
    unsigned char random[16];
    std::size_t got = 0;
    while (got < sizeof random) {
        // May return fewer bytes than asked for, so the next call goes on at got.
        const ssize_t n = ::getrandom(random + got, sizeof random - got, 0);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got == sizeof random) {
        std::memcpy(&key.k0, random, 8);
        std::memcpy(&key.k1, random + 8, 8);
        return key;
    }
    // No random source (a kernel before getrandom, a seccomp policy): the
    // clock, the process and where this run's code and stack lie still
    // differ from run to run, and are not known to whoever wrote the input.
    const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    const auto wall = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    int local = 0;
    // The shift binds tighter than the ^, so the process id lands in the upper half of now.
    const HashKey mixing{now ^ static_cast<std::uint64_t>(::getpid()) << 32,
                         wall ^ reinterpret_cast<std::uintptr_t>(&local) ^ reinterpret_cast<std::uintptr_t>(&DrawKey)};
    key.k0 = SipHash<2, 4>(mixing, "k0");
    key.k1 = SipHash<2, 4>(mixing, "k1");
    return key;
}

}  // namespace

template <int C, int D>
std::uint64_t SipHash(const HashKey &key, std::string_view bytes)
{
    State s{key.k0 ^ 0x736f6d6570736575ull, key.k1 ^ 0x646f72616e646f6dull, key.k0 ^ 0x6c7967656e657261ull,
            key.k1 ^ 0x7465646279746573ull};
    const char *p = bytes.data();
    const std::size_t whole = bytes.size() & ~std::size_t(7);
    for (const char *end = p + whole; p != end; p += 8) {
        const std::uint64_t m = Little(p);
        s.v3 ^= m;
        for (int i = 0; i < C; ++i)
            s.round();
        s.v0 ^= m;
    }
    // The last 0 to 7 bytes, with the length's lowest byte on top.
    std::uint64_t last = static_cast<std::uint64_t>(bytes.size()) << 56;
    // For 13 bytes, whole is 8 and i runs from 4 to 0: p[4] lands in bits 32 to 39, and the top
    // byte stays 13.
    for (std::size_t i = bytes.size() - whole; i-- > 0;)
        last |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    s.v3 ^= last;
    for (int i = 0; i < C; ++i)
        s.round();
    s.v0 ^= last;
    s.v2 ^= 0xff;
    for (int i = 0; i < D; ++i)
        s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

// The template's body is visible only here, so other files can link against just these two
// variants.
template std::uint64_t SipHash<1, 3>(const HashKey &, std::string_view);
template std::uint64_t SipHash<2, 4>(const HashKey &, std::string_view);

const HashKey &RunHashKey()
{
    // Initialized once even when threads race here; a key that changed later would make stored
    // hashes useless.
    static const HashKey key = DrawKey();
    return key;
}

std::uint64_t HashText(std::string_view bytes)
{
    return SipHash<1, 3>(RunHashKey(), bytes);
}

}  // namespace halvorn
