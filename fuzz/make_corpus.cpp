// Writes the fuzz target's starting corpus: real translation files made by
// the core's own writer, into the folder given (normally fuzz/corpus).
//
//   halvorn-make-corpus fuzz/corpus

#include "EnglishStrings.h"
#include "TranslationDocument.h"
#include "misc.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

using namespace halvorn;

namespace {

bool Write(const std::string &dir, const char *name, const std::string &bytes)
{
    std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::cerr << "cannot write " << dir << "/" << name << "\n";
        return false;
    }
    return true;
}

// A file laid out by hand, for headers the writer never produces.
std::string Raw(std::int32_t version, std::string_view language, std::string_view author, std::int32_t count,
                const TEntryList &entries)
{
    std::string out;
    WriteInt32(out, version);
    WritePackedString(out, language);
    WritePackedString(out, author);
    WriteInt32(out, count);
    for (const auto &e : entries) {
        WritePackedString(out, e.English);
        WritePackedString(out, e.Translated);
    }
    return out;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " <folder>\n";
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = true;

    TEntryList fresh;
    MergeEnglishStrings(fresh);
    ok &= Write(dir, "new-document.qrx", SerializeTranslationFile("", "", fresh));

    // Every text translated, with bytes from the upper half and the
    // placeholders kept.
    TEntryList translated = fresh;
    for (std::size_t i = 0; i < translated.size(); ++i) {
        auto &e = translated[i];
        e.Translated = (i % 3 == 0 ? "\xDC" "bersetzt: " : "\xC4nderung ") + e.English;
    }
    SortEntries(translated, CompareByTranslated);
    ok &= Write(dir, "translated.qrx", SerializeTranslationFile("German", "J\xFCrgen M\xFCller", translated));

    // Texts the catalogue lacks, duplicates, a case variant, a 0 byte inside.
    TEntryList unknown = {
        {"Not in the catalogue", "Nicht im Katalog"},
        {"Add", "Hinzuf\xFCgen"},
        {"Add", "Noch einmal"},
        {"ABOUT", "INFO"},
        {std::string("nul\0inside", 10), std::string("\0", 1)},
        {"Remove \"{0}\" from your collection?", "\"{0}\" entfernen?"},
    };
    ok &= Write(dir, "unknown-entries.qrx", SerializeTranslationFile(" Deutsch ", "", unknown));

    // Lengths on both sides of a length byte boundary.
    TEntryList lengths = {
        {std::string(127, 'a'), std::string(128, 'b')},
        {std::string(16383, 'c'), std::string(16384, 'd')},
        {"Add", std::string(200, '\xE9')},
    };
    ok &= Write(dir, "lengths.qrx", SerializeTranslationFile(std::string(128, 'L'), std::string(127, 'A'), lengths));

    // Headers the reader accepts or refuses without a writer that makes them.
    const TEntryList two = {{"About", "Info"}, {"Add", ""}};
    ok &= Write(dir, "version-0.qrx", Raw(0, "Polski", "Ewa", 2, two));
    ok &= Write(dir, "version-negative.qrx", Raw(-1, "Polski", "Ewa", 2, two));
    ok &= Write(dir, "version-2.qrx", Raw(2, "Polski", "Ewa", 2, two));
    ok &= Write(dir, "count-negative.qrx", Raw(1, "Polski", "Ewa", -1, two));
    ok &= Write(dir, "trailing-bytes.qrx", Raw(1, "Polski", "Ewa", 1, two));
    return ok ? 0 : 1;
}
