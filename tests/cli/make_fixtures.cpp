// Writes the binary translation files the qrx tests read, with the core's
// own writer. Run it with the data folder as its argument after changing
// it:  make_cli_fixtures tests/cli/data

#include "CodePage.h"
#include "TranslationDocument.h"
#include "misc.h"

#include <cstdio>
#include <fstream>
#include <string>

using namespace halvorn;
using namespace std::string_literals;

namespace {

std::string folder;

void Write(const std::string &name, const std::string &bytes)
{
    std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "cannot write %s\n", name.c_str());
        std::exit(1);
    }
}

std::string WithVersion(std::string bytes, std::int32_t version)
{
    std::string v;
    WriteInt32(v, version);
    return bytes.replace(0, 4, v);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    folder = argv[1];

    // Texts in CP1252 that are awkward for a text format: repeats, an empty
    // English text, texts outside the catalogue, line breaks, 0 bytes and
    // other control bytes, spaces at the ends, quotes and separators.
    const TEntryList translated = {
        {"Add", "Hinzuf\xFCgen"},
        {"Set {0} watched by {1}?", "{1} hat {0} gesehen?"},
        {"Add", "Neu"},
        {"", "leer"},
        {"Legacy text", "Alter Text"},
        {"Two\r\nlines", "Zwei\r\nZeilen\n"},
        {"Bare CR\rand LF\n", "\n"},
        {"Nul\0inside"s, "Null\0drin\0"s},
        {"Controls \x01\x1F\x7F\x81\x8D", "\t tab \v \f \a \b"},
        {"  padded  ", "  gepolstert "},
        {"Say \"hi\", \\o/ #msgid", "Sag \"hallo\", \\o/;"},
        {"Euro \x80 nbsp\xA0 shy\xAD", "\x80\xA0\xAD"},
        {"About", ""},
        {"Accessories", " "},
        {std::string(200, 'x'), std::string(130, 'y')},
        {"msgstr \"x\"", "Entry,English,Translation"},
        {"Version", "Language"},
        {"File not found: [{0}.DVD]", "Datei fehlt: [{0}.DVD]"},
    };
    const std::string translatedBytes = SerializeTranslationFile("Deutsch", "  Jane Doe ", translated);
    Write("translated.qrx", translatedBytes);

    // Entries 2 and 4 drop a placeholder; 3 keeps both in another order and
    // 5 is untranslated.
    Write("placeholder.qrx", SerializeTranslationFile("Deutsch", "", {
        {"Add", "Hinzuf\xFCgen"},
        {"Set {0} DVDs watched by {1}?", "{0} DVDs gesehen?"},
        {"Set {0} watched by {1}?", "{1} sah {0}"},
        {"File not found: [{0}.DVD]", "Datei fehlt"},
        {"Remove \"{0}\" from your collection?", ""},
    }));

    // Ends in the middle of the translation of entry 8.
    Write("damaged.qrx", translatedBytes.substr(0, translatedBytes.find("Null") + 2));
    Write("version2.qrx", WithVersion(SerializeTranslationFile("Deutsch", "", {{"Add", "Neu"}}), 2));
    Write("version0.qrx", WithVersion(SerializeTranslationFile("x", "", {}), 0));
    Write("version-7.qrx", WithVersion(SerializeTranslationFile("", "y", {{"Add", "A"}, {"About", "B"}}), -7));

    const CodePage cp1251 = *CodePage::Load("CP1251");
    auto ru = [&](const char *utf8) { return *cp1251.fromUtf8(utf8); };
    Write("cyrillic.qrx", SerializeTranslationFile(ru("Русский"), ru("Иван Петров"), {
        {"Add", ru("Добавить")},
        {"About", ru("О программе «Ёж»")},
        {"Set {0} watched by {1}?", ru("{1} посмотрел {0}?")},
    }));

    // Texts that a spreadsheet takes for numbers, formulas, times and dates,
    // and line breaks and quotes that editors write in their own ways.
    Write("numbers.qrx", SerializeTranslationFile("Deutsch", "Jane Doe", {
        {"007", "007"},
        {"0123", "0123"},
        {"=Total", "=Summe"},
        {"1e5", "1e5"},
        {"1.0", "1,0"},
        {"1,234", "1.234"},
        {"01:00", "01:00"},
        {"00:30", "00:30"},
        {"2024-05-01", "01.05.2024"},
        {"31.12.1999", "31.12.1999"},
        {"12:30 PM", "12:30"},
        {"One\r\nTwo", "Eins\r\nZwei"},
        {"Say \"hi\"", "Sag \"hallo\""},
        {"Code", "0042"},
        {"Total", "Gr\xF6\xDF" "e"},
        {"1/2", "1/2"},
        {"Jan 2", "2. Jan."},
        {"50%", "50 %"},
        {"$5", "5 $"},
        {"(5)", "(5)"},
        {"1:2", "1:2"},
    }));

    // Translations in the forms of the common European locales (a decimal
    // comma, a currency or "%" after the amount, dd.mm.yyyy, a day before
    // its month, truth values in German and French), and English texts a
    // spreadsheet takes for numbers and dates, for the sheet-*-locale.csv
    // fixtures.
    Write("locale-forms.qrx", SerializeTranslationFile("Deutsch", "Jane Doe", {
        {"Price", "9,99 \x80"},
        {"Date", "01.05.2024"},
        {"Yes", "WAHR"},
        {"Amount", "3,50"},
        {"Rate", "10 %"},
        {"Cost", "5 $"},
        {"Day", "2. Jan."},
        {"Sum", "1.234,5"},
        {"True", "VRAI"},
        {"Total", "Summe"},
        {"1,234", "1.234"},
        {"Jan 2", "2. Jan."},
    }));

    // Russian with nothing but Cyrillic beyond ASCII: a spreadsheet that
    // saves it in Windows-1252 leaves only ASCII and question marks.
    Write("russian.qrx", SerializeTranslationFile(ru("Русский"), ru("Иван Петров"), {
        {"Add", ru("Добавить")},
        {"About", ru("О программе")},
        {"Set {0} watched by {1}?", ru("{1} посмотрел {0}?")},
        {"Version {0}", ru("Версия {0}")},
    }));

    // Every byte value in every text, to go through any code page.
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    const std::string reversed(all.rbegin(), all.rend());
    Write("allbytes.qrx", SerializeTranslationFile(all.substr(128), all.substr(0, 32), {
        {all, reversed},
        {reversed, all},
    }));
    return 0;
}
