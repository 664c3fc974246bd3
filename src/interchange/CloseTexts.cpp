// Texts close to one another (see CloseTexts.h).

#include "CloseTexts.h"

#include <algorithm>

namespace qrx {

namespace {

// The multiplier of the hash of a sequence of words: H(w1..wn) = sum of
// h(wi) * kBase^(n-i), modulo 2^64.
constexpr std::uint64_t kBase = 0x9E3779B97F4A7C15ull;
// The hash of "any word" in a sequence, and the tags that keep the kinds of
// key apart.
constexpr std::uint64_t kAnyWord = 0x2545F4914F6CDD1Dull;
constexpr std::uint64_t kSameTag = 0x1ull, kLessTag = 0x2ull, kChangedTag = 0x3ull;

// A text's words: runs of letters and digits (bytes beyond ASCII count as
// letters, as the code pages' letters are), with ASCII letters in lower
// case; everything else, spaces and punctuation, only separates them. Each
// word as its hash (FNV-1a).
std::vector<std::uint64_t> WordHashes(std::string_view text)
{
    std::vector<std::uint64_t> words;
    std::uint64_t h = 0;
    bool inWord = false;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        const bool letter = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
        if (!letter) {
            if (inWord)
                words.push_back(h);
            inWord = false;
            continue;
        }
        if (!inWord)
            h = 0xCBF29CE484222325ull;
        inWord = true;
        h = (h ^ (c >= 'A' && c <= 'Z' ? c + 32 : c)) * 0x100000001B3ull;
    }
    if (inWord)
        words.push_back(h);
    return words;
}

// The keys of a text's words: the whole sequence, and for each word the
// sequence without it and with it as any word. With prefix sums of the
// hash each key takes constant time, so a text of n words gives its keys in
// time n.
struct WordKeys {
    explicit WordKeys(std::string_view text) : words(WordHashes(text))
    {
        const std::size_t n = words.size();
        prefix.assign(n + 1, 0);
        power.assign(n + 1, 1);
        for (std::size_t i = 0; i < n; ++i) {
            prefix[i + 1] = prefix[i] * kBase + words[i];
            power[i + 1] = power[i] * kBase;
        }
    }
    std::size_t size() const { return words.size(); }
    // The hash of words [from, to).
    std::uint64_t range(std::size_t from, std::size_t to) const { return prefix[to] - prefix[from] * power[to - from]; }
    std::uint64_t same() const { return Mix(range(0, size()), kSameTag); }
    // The words as a sequence to compare with others' words less one: the
    // whole sequence, and the sequence without word i.
    std::uint64_t reduced() const { return Mix(range(0, size()), kLessTag ^ size() << 8); }
    std::uint64_t without(std::size_t i) const
    {
        return Mix(range(0, i) * power[size() - i - 1] + range(i + 1, size()), kLessTag ^ (size() - 1) << 8);
    }
    std::uint64_t changed(std::size_t i) const
    {
        return Mix((range(0, i) * kBase + kAnyWord) * power[size() - i - 1] + range(i + 1, size()),
                   kChangedTag ^ size() << 8);
    }
    static std::uint64_t Mix(std::uint64_t h, std::uint64_t tag)
    {
        h ^= tag * 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ull;
        return h ^ (h >> 29);
    }

    std::vector<std::uint64_t> words, prefix, power;
};

// A word more, less or changed counts only in a text of two words or more:
// "Save" and "Open" are not close, "Save file" and "Open file" are.
constexpr std::size_t kFewestWordsForOne = 2;

}  // namespace

CloseTexts::CloseTexts(const std::vector<std::string_view> &asked) : found_(asked.size(), kNone)
{
    for (std::size_t k = 0; k < asked.size(); ++k) {
        const WordKeys keys(asked[k]);
        if (keys.size() == 0)
            continue;
        const auto a = static_cast<std::uint32_t>(k);
        same_.push_back({keys.same(), a});
        // An offered text less a word may be this one (a word removed).
        whole_.push_back({keys.reduced(), a});
        if (keys.size() < kFewestWordsForOne)
            continue;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            less_.push_back({keys.without(i), a});  // a word added
            changed_.push_back({keys.changed(i), a});
        }
    }
    for (auto *keys : {&same_, &whole_, &less_, &changed_})
        std::sort(keys->begin(), keys->end());
    sameSpent_.assign(same_.size(), false);
    wholeSpent_.assign(whole_.size(), false);
    lessSpent_.assign(less_.size(), false);
    changedSpent_.assign(changed_.size(), false);
}

void CloseTexts::look(const std::vector<Key> &keys, std::vector<bool> &spent, std::uint64_t hash, std::size_t index)
{
    auto it = std::lower_bound(keys.begin(), keys.end(), Key{hash, 0});
    if (it == keys.end() || it->hash != hash || spent[static_cast<std::size_t>(it - keys.begin())])
        return;
    spent[static_cast<std::size_t>(it - keys.begin())] = true;
    for (; it != keys.end() && it->hash == hash; ++it)
        if (found_[it->asked] == kNone)
            found_[it->asked] = index;
}

void CloseTexts::offer(int round, std::string_view text, std::size_t index)
{
    const WordKeys keys(text);
    if (keys.size() == 0)
        return;
    if (round == 0) {
        look(same_, sameSpent_, keys.same(), index);
        return;
    }
    // The asked text with a word added is the offered one.
    look(less_, lessSpent_, keys.reduced(), index);
    // A word removed or changed; only in a text of two words or more, as a
    // single word is close to no other.
    if (keys.size() < kFewestWordsForOne)
        return;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        look(whole_, wholeSpent_, keys.without(i), index);
        look(changed_, changedSpent_, keys.changed(i), index);
    }
}

}  // namespace qrx
