// Writes the data of the translation memory's comparison with other tools
// into a folder: a memory of English-German pairs (as a PO compendium and as
// TMX) that holds near-duplicates of some of the catalogue's texts among
// generated ones, the catalogue as a PO template, and what each
// near-duplicate should give.
//
//   make_compendium FOLDER [PAIRS] [NEAR]     (1,000,000 and 103 by default)
//
// FOLDER/compendium.po, compendium.tmx   the pairs, the same in both
// FOLDER/catalogue.pot                   the catalogue's texts, untranslated
// FOLDER/expected.tsv                    for each near-duplicate: the
//     catalogue's text, a tab, the translation it should get (the stored one,
//     with the catalogue text's numbers where only they differ), a tab, the
//     stored translation as it is
//
// The near-duplicates differ from their catalogue text in one way each, in
// turn: a number, the end punctuation, the case of the first letter, one
// word (of letters) replaced, one word added. The generated pairs are sentences of three
// to nine words, drawn from the catalogue's own words and made-up ones, so
// that a matcher meets many texts that share words with the catalogue.

#include "EnglishStrings.h"
#include "TmxFormat.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

struct Random {
    std::uint64_t state;
    std::uint64_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
};

std::vector<std::string> Split(const std::string &text)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

std::string Join(const std::vector<std::string> &words)
{
    std::string text;
    for (const auto &w : words)
        text += (text.empty() ? "" : " ") + w;
    return text;
}

std::string PoString(const std::string &text)
{
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out + "\"";
}

std::string MadeUpWord(Random &random)
{
    static const char *syllables[] = {"ka", "lo", "mi", "ren", "tas", "vo", "pel", "sur", "dia", "gon", "bre", "fu"};
    std::string w;
    const std::size_t n = 2 + random.below(3);
    for (std::size_t i = 0; i < n; ++i)
        w += syllables[random.below(12)];
    return w;
}

// A distinct prefix of letters only, so that it adds no number.
std::string Letters(std::size_t k)
{
    std::string s;
    do {
        s += static_cast<char>('a' + k % 26);
        k /= 26;
    } while (k);
    return s;
}

bool HasDigit(const std::string &text)
{
    for (char c : text)
        if (c >= '0' && c <= '9')
            return true;
    return false;
}

// The text with its first number one more.
std::string NumberChanged(const std::string &text)
{
    std::size_t start = 0;
    while (start < text.size() && !(text[start] >= '0' && text[start] <= '9'))
        ++start;
    std::size_t end = start;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    const unsigned long long n = std::stoull(text.substr(start, std::min<std::size_t>(end - start, 15)));
    return text.substr(0, start) + std::to_string(n + 1) + text.substr(end);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_compendium FOLDER [PAIRS] [NEAR]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::size_t pairs = argc > 2 ? std::stoull(argv[2]) : 1000000;
    const std::size_t near = argc > 3 ? std::stoull(argv[3]) : 103;
    Random random{0x2545F4914F6CDD1DULL};

    std::vector<std::string> vocabulary;
    std::set<std::string> seen;
    for (std::string_view text : halvorn::EnglishStringTable)
        for (const std::string &w : Split(std::string(text)))
            if (seen.insert(w).second)
                vocabulary.push_back(w);
    for (int i = 0; i < 5000; ++i)
        vocabulary.push_back(MadeUpWord(random));
    std::vector<std::string> german;
    for (int i = 0; i < 8000; ++i)
        german.push_back(MadeUpWord(random) + "en");

    // The near-duplicates: catalogue texts of at least two words, spread
    // over the catalogue.
    std::vector<std::size_t> chosen;
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < halvorn::EnglishStringTable.size(); ++i) {
        const std::string text(halvorn::EnglishStringTable[i]);
        if (Split(text).size() >= 2 && text.find('\n') == std::string::npos)
            candidates.push_back(i);
    }
    for (std::size_t k = 0; k < near && k < candidates.size(); ++k)
        chosen.push_back(candidates[k * candidates.size() / near]);

    struct Pair {
        std::string english, translation;
    };
    std::vector<Pair> nearPairs;
    std::ofstream expected(folder + "/expected.tsv");
    for (std::size_t k = 0; k < chosen.size(); ++k) {
        const std::string text(halvorn::EnglishStringTable[chosen[k]]);
        std::vector<std::string> words = Split(text);
        std::string variant;
        std::size_t kind = k % 5;
        if (kind == 0 && !HasDigit(text))
            kind = 1;
        if (kind == 3 && words.size() < 4)
            kind = 4;
        if (kind == 4 && words.size() < 3)
            kind = 2;
        switch (kind) {
        case 0: variant = NumberChanged(text); break;
        case 1: {
            const char last = text.back();
            variant = last == '.' || last == '?' || last == '!' || last == ':' ? text.substr(0, text.size() - 1)
                                                                               : text + ".";
            break;
        }
        case 2:
            variant = text;
            if (variant[0] >= 'a' && variant[0] <= 'z')
                variant[0] = static_cast<char>(variant[0] - 32);
            else if (variant[0] >= 'A' && variant[0] <= 'Z')
                variant[0] = static_cast<char>(variant[0] + 32);
            else
                variant += ".";
            break;
        case 3: {
            // A word of letters, the middle one or the first after it.
            std::size_t w = words.size() / 2;
            auto letters = [](const std::string &word) {
                for (char c : word)
                    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
                        return false;
                return true;
            };
            for (std::size_t tried = 0; tried < words.size() && !letters(words[w]); ++tried)
                w = (w + 1) % words.size();
            words[w] = vocabulary[random.below(vocabulary.size())];
            variant = Join(words);
            break;
        }
        default:
            words.push_back("now");
            variant = Join(words);
            break;
        }
        const std::string prefix = "\xC3\x9C-" + Letters(k) + ": ";
        const std::string stored = prefix + variant;
        // Where only a number differs, the translation should carry the
        // catalogue text's number.
        const std::string wanted = kind == 0 ? prefix + text : stored;
        nearPairs.push_back({variant, stored});
        expected << text << '\t' << wanted << '\t' << stored << '\n';
    }

    std::ofstream po(folder + "/compendium.po");
    po << "msgid \"\"\nmsgstr \"\"\n\"Language: de\\n\"\n\"MIME-Version: 1.0\\n\"\n"
          "\"Content-Type: text/plain; charset=UTF-8\\n\"\n\"Content-Transfer-Encoding: 8bit\\n\"\n";
    std::ofstream tmxFile(folder + "/compendium.tmx");
    qrx::TmxWriter tmx("de", [&](std::string_view piece) { tmxFile.write(piece.data(), piece.size()); });
    std::set<std::string> englishSeen;
    std::size_t nextNear = 0;
    const std::size_t spacing = nearPairs.empty() ? pairs + 1 : pairs / (nearPairs.size() + 1);
    for (std::size_t i = 0; i < pairs; ++i) {
        Pair pair;
        if (nextNear < nearPairs.size() && i == (nextNear + 1) * spacing) {
            pair = nearPairs[nextNear++];
        } else {
            std::vector<std::string> words, translated;
            const std::size_t n = 3 + random.below(7);
            for (std::size_t w = 0; w < n; ++w) {
                words.push_back(vocabulary[random.below(vocabulary.size())]);
                translated.push_back(german[random.below(german.size())]);
            }
            pair = {Join(words), Join(translated)};
        }
        // msgmerge refuses a compendium that gives one English text twice.
        if (!englishSeen.insert(pair.english).second)
            continue;
        po << "\nmsgid " << PoString(pair.english) << "\nmsgstr " << PoString(pair.translation) << "\n";
        tmx.add(pair.english, pair.translation);
    }
    tmx.finish();

    std::ofstream pot(folder + "/catalogue.pot");
    pot << "msgid \"\"\nmsgstr \"\"\n\"MIME-Version: 1.0\\n\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
           "\"Content-Transfer-Encoding: 8bit\\n\"\n";
    std::set<std::string> inPot;
    for (std::string_view text : halvorn::EnglishStringTable)
        if (!text.empty() && inPot.insert(std::string(text)).second)
            pot << "\nmsgid " << PoString(std::string(text)) << "\nmsgstr \"\"\n";
    std::printf("%zu near-duplicates among %zu pairs written to %s\n", nearPairs.size(), englishSeen.size(),
                folder.c_str());
    return 0;
}
