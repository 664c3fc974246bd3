// Writes the fuzz targets' starting corpora: real translation files made by
// the core's own writer, into the first folder given (normally fuzz/corpus),
// and the same documents as qrx exports them to PO, CSV and XLIFF and as
// TMX, with a few files in the forms other tools write, into the second
// (fuzz/corpus-interchange).
//
//   halvorn-make-corpus fuzz/corpus fuzz/corpus-interchange

#include "CodePage.h"
#include "CsvFormat.h"
#include "EnglishStrings.h"
#include "Journal.h"
#include "PoFormat.h"
#include "TmxFormat.h"
#include "TranslationDocument.h"
#include "XliffFormat.h"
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
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: " << argv[0]
                  << " <reader corpus folder> <interchange corpus folder> [<journal corpus folder>]\n";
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
        e.Translated = std::string(i % 3 == 0 ? "\xDC" "bersetzt: " : "\xC4nderung ") + std::string(e.English);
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

    // The documents as PO, CSV and XLIFF files.
    const std::string interchange = argv[2];
    const CodePage codePage = *CodePage::Load("CP1252");
    struct Named {
        const char *name;
        TranslationFile file;
    };
    const Named documents[] = {
        {"new-document", {1, "", "", fresh}},
        {"translated", {1, "German", "J\xFCrgen M\xFCller", translated}},
        {"unknown-entries", {1, " Deutsch ", "", unknown}},
        {"version-negative", {-1, "Polski", "Ewa", two}},
        {"control-bytes", {1, "a\\b\x01", "\t", {{"line\nbreak", "\r\n"}, {"", "\x7F\"q\""}, {"x", "\\"}}}},
        {"separator-byte", {1, "und", "", {{"a\x04\\x04", "b"}, {"c", "\\\x04"}, {"c", "d"}}}},
    };
    for (const Named &d : documents) {
        ok &= Write(interchange, (std::string(d.name) + ".po").c_str(), qrx::WritePo(d.file, codePage));
        ok &= Write(interchange, (std::string(d.name) + ".csv").c_str(), qrx::WriteCsv(d.file, codePage));
        ok &= Write(interchange, (std::string(d.name) + ".xlf").c_str(), qrx::WriteXliff(d.file, codePage));
        // As the translation memory hands its pairs out, of the language
        // (or "de"); pairs XML cannot carry are left out.
        std::string tmx;
        const std::string language = codePage.toUtf8(d.file.Language);
        qrx::TmxWriter writer(qrx::IsLanguageTag(language) ? language : "de",
                              [&tmx](std::string_view piece) { tmx += piece; });
        for (const auto &e : d.file.Entries)
            writer.add(codePage.toUtf8(e.English.view()), codePage.toUtf8(e.Translated.view()));
        writer.finish();
        ok &= Write(interchange, (std::string(d.name) + ".tmx").c_str(), tmx);
    }
    // As other tools write them.
    ok &= Write(interchange, "other-tool.po",
                "# comment\r\n#, fuzzy\r\nmsgid \"\"\r\nmsgstr \"\"\r\n\"Language: de\\n\"\r\n"
                "\"Content-Type: text/plain; charset=UTF-8\\n\"\r\n\r\n#: a.c:1\r\nmsgid \"Ad\"\r\n\"d\"\r\n"
                "msgstr \"Hin\" \"zu\"\r\n\r\n#~ msgid \"Old\"\r\n#~ msgstr \"Alt\"\r\n");
    ok &= Write(interchange, "sorted-rows.csv",
                "\xEF\xBB\xBF" "Entry,English,Translation\r\n10,\"About\",\"C\"\r\nAuthor,,\"me\"\r\n2,Add,A\r\n,,\r\n"
                "7,\"Add\",\"B, \"\"b\"\"\"\r\nVersion,,0\n");
    // A PO file in another encoding, as msgmerge leaves a CP1252 one;
    // headers from gettext's templates; CSV as spreadsheets save it.
    ok &= Write(interchange, "cp1252.po",
                "#, fuzzy\nmsgid \"\"\nmsgstr \"\"\n\"Language: \\n\"\n\"Last-Translator: FULL NAME <EMAIL@ADDRESS>\\n\"\n"
                "\"Content-Type: text/plain; charset=CP1252\\n\"\n\n#, fuzzy, c-format\nmsgid \"About\"\n"
                "msgstr \"\xDC\x62\x65r \x80\"\n\n#| msgid \"Ad\"\nmsgid \"Add\"\nmsgstr \"Hinzuf\xFCgen\"\n");
    ok &= Write(interchange, "bom.po",
                "\xEF\xBB\xBFmsgid \"\"\nmsgstr \"Content-Type: text/plain; charset=ISO-8859-1\\n\"\n\nmsgid \"Add\"\n"
                "msgstr \"\xC3\x9C\"\n");
    ok &= Write(interchange, "semicolons.csv",
                "\xEF\xBB\xBF" "Entry;English;Translation\r\nLanguage;;Deutsch\r\n1;\"Add; more\";#NAME?\r\n"
                "2;0123;123\r\n3;1/2;01/02/26\r\n4;01:00;01:00:00 AM\r\n");
    ok &= Write(interchange, "tabs.csv", "\"Entry\"\t\"English\"\t\"Translation\"\n1\tAdd\t\"a,b;c\"\n\n2\tAbout\t\n");
    // XLIFF as other tools write it: another version and namespace, groups,
    // several files, inline codes, CDATA, states, the PO header as a unit.
    ok &= Write(interchange, "other-tool.xlf",
                "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<xliff xmlns=\"urn:oasis:names:tc:xliff:document:1.1\" "
                "version=\"1.1\">\r\n<file original=\"a.po\" source-language=\"en-US\" datatype=\"po\"><header/><body>\r\n"
                "<trans-unit id=\"1\" restype=\"x-gettext-domain-header\" approved=\"no\" xml:space=\"preserve\"><source>"
                "Language: de\nX-QRX-Version: 0\n</source><target>Language: de\nLast-Translator: A \\\\ B\n</target></trans-unit>\r\n"
                "<group id=\"g\"><trans-unit id=\"2\" approved=\"no\"><source>Ad<g id=\"1\">d</g><x id=\"2\"/></source>"
                "<target state=\"needs-review-translation\">Hin<mrk mtype=\"seg\">zu</mrk><![CDATA[<&>]]>&#13;</target>"
                "<alt-trans><target>Nein</target></alt-trans><note>n</note></trans-unit></group>\r\n"
                "</body></file><file original=\"b\" source-language=\"en\" datatype=\"po\"><body>"
                "<trans-unit id=\"3\"><source>C<ph id=\"1\" ctype=\"x-qrx-control\">&amp;#x1F;</ph></source></trans-unit>"
                "</body></file></xliff>\r\n");
    // TMX as other tools write it: po2tmx's document type line, several
    // languages, English of other regions and a source language, inline
    // codes, notes and properties, CDATA; one whose document type declares
    // entities, which is refused.
    ok &= Write(interchange, "other-tool.tmx",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tmx SYSTEM \"tmx14.dtd\">\n<tmx version=\"1.4\">\n"
                "  <header creationtool=\"x\" segtype=\"sentence\" o-tmf=\"x\" adminlang=\"en\" srclang=\"en-US\" "
                "datatype=\"PlainText\"><note>n</note></header>\n  <body>\n"
                "    <tu tuid=\"1\"><prop type=\"x-context\">c</prop><tuv xml:lang=\"de\"><seg>Hinzuf\xC3\xBCgen</seg></tuv>"
                "<tuv xml:lang=\"EN-us\"><seg>Add</seg></tuv><tuv xml:lang=\"en_GB\"><seg>Add</seg></tuv>"
                "<tuv xml:lang=\"fr\"><seg></seg></tuv></tu>\r\n"
                "    <tu srclang=\"en\"><tuv xml:lang=\"en\"><seg>Open <ph x=\"1\">{0}</ph> <bpt i=\"1\">&lt;b&gt;</bpt>now"
                "<ept i=\"1\">&lt;/b&gt;</ept></seg></tuv><tuv xml:lang=\"pt-BR\"><seg><hi>Abrir</hi> <ph>{0}</ph>"
                "<![CDATA[ <&> ]]>&#13;\n</seg><note>after</note></tuv></tu>\n"
                "    <tu><tuv lang=\"de\"><seg>Ohne Englisch</seg></tuv></tu>\n  </body>\n</tmx>\n");
    ok &= Write(interchange, "doctype.tmx",
                "<?xml version=\"1.0\"?>\n<!DOCTYPE tmx SYSTEM \"tmx14.dtd\" [<!ENTITY a \"aaaa\">]>\n<tmx version=\"1.4\">"
                "<header/><body><tu><tuv xml:lang=\"en\"><seg>&a;</seg></tuv></tu></body></tmx>\n");
    ok &= Write(interchange, "doctype.xlf",
                "<?xml version=\"1.0\"?>\n<!DOCTYPE xliff [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;\">]>\n"
                "<xliff version=\"1.2\"><file><body><trans-unit id=\"1\"><source>&b;</source></trans-unit></body></file></xliff>\n");

    // Recovery journals as the editor writes them: of a new translation,
    // of a saved file with changes at positions and the boxes, one cut in
    // the middle of a record, one with a record changed after it was sealed.
    if (argc == 4) {
        const std::string journals = argv[3];
        JournalHeader fresh;
        fresh.codePage = "CP1252";
        std::string j = JournalStart(fresh);
        AppendJournalRecord(j, JournalChange::Kind::Entry, 3, "Add", "Hinzuf\xFCgen");
        // The first byte of each: whether the fuzz target makes the
        // checksums right first (see JournalCheck.h).
        ok &= Write(journals, "new-translation.journal", "\x01" + j);
        JournalHeader saved;
        saved.path = "/home/ann/de.qrx";
        saved.identityKnown = true;
        saved.device = 2049;
        saved.inode = 1234567;
        saved.size = 9000;
        saved.modifiedNs = 1'700'000'000'000'000'000;
        saved.codePage = "CP1250";
        j = JournalStart(saved);
        AppendJournalRecord(j, JournalChange::Kind::Language, 0, {}, "Deutsch");
        AppendJournalRecord(j, JournalChange::Kind::Entry, 0, "About", "\xDC" "ber");
        AppendJournalRecord(j, JournalChange::Kind::Entry, 7, "Remove \"{0}\" from your collection?", "\"{0}\" entfernen?");
        AppendJournalRecord(j, JournalChange::Kind::Entry, 0, "About", "Info");
        AppendJournalRecord(j, JournalChange::Kind::Author, 0, {}, "J\xFCrgen");
        AppendJournalRecord(j, JournalChange::Kind::Entry, 99, "Add", std::string("a\0b", 3));
        ok &= Write(journals, "saved-file.journal", "\x01" + j);
        ok &= Write(journals, "torn.journal", "\x01" + j.substr(0, j.size() - 5));
        std::string changed = j;
        changed[changed.size() - 2] ^= 0x20;
        ok &= Write(journals, "damaged.journal", std::string(1, '\0') + changed);
        // A long text written whole, then typed into (splices), and one
        // whose header was damaged after it was sealed.
        j = JournalStart(saved);
        AppendJournalRecord(j, JournalChange::Kind::Entry, 4, "Add", std::string(300, 'x'));
        AppendJournalSplice(j, 4, 300, 0, "a");
        AppendJournalSplice(j, 4, 0, 2, "Neu");
        AppendJournalSplice(j, 4, 150, 10, "");
        AppendJournalSplice(j, 5, 0, 0, "no text for it");
        ok &= Write(journals, "splices.journal", "\x01" + j);
        std::string header = j;
        header[kJournalMagic.size() + 8 + 12] ^= 0x20;
        ok &= Write(journals, "header-damaged.journal", std::string(1, '\0') + header);
    }
    return ok ? 0 : 1;
}
