// qrx memory add, suggest, export and languages, and qrx fill: the
// translation memory from the command line, through the same database and
// matching as the editor.

#include "Commands.h"

#include "Dictionaries.h"
#include "FileAccess.h"
#include "Matching.h"
#include "Memory.h"
#include "Placeholders.h"
#include "PoFormat.h"
#include "TextHelpers.h"
#include "TextView.h"
#include "TmxFormat.h"
#include "XliffFormat.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <utility>

namespace qrx {

using halvorn::CodePage;
using halvorn::memory::Memory;
using halvorn::memory::NewUnit;
using halvorn::memory::UnitsOfLanguage;

namespace {

// Names the memory in messages only. OpenMemory does not go through it but hands Memory::Open the
// option's text, or an empty string where none was given.
std::string MemoryPath(const Options &options)
{
    return options.memory ? *options.memory : halvorn::memory::DefaultPath();
}

// "the translation memory PATH can't be read: CAUSE", or without the path
// where there is none.
std::string MemoryMessage(const Options &options, std::string_view doing, const std::string &cause)
{
    const std::string path = MemoryPath(options);
    return "the translation memory " + (path.empty() ? std::string() : path + " ") + "can't be " + std::string(doing) +
           ": " + cause;
}

// The memory, or the message said and none.
std::optional<Memory> OpenMemory(const Options &options)
{
    auto opened = Memory::Open(options.memory.value_or(std::string()));
    if (!opened) {
        Error(MemoryMessage(options, "read", opened.cause()));
        return std::nullopt;
    }
    return std::move(opened.value());
}

// A text on one line, for the tab-separated output: a backslash, a tab and
// the line breaks written \\, \t, \n and \r.
std::string OneLine(std::string_view text)
{
    std::string line;
    line.reserve(text.size());
    for (char c : text) {
        // The backslash is escaped along with the rest because otherwise a tab, and a backslash
        // followed by the letter t, would both come out as \t. A raw tab would start a new column
        // in the output of RunMemorySuggest, and a raw line break a new row.
        switch (c) {
        case '\\': line += "\\\\"; break;
        case '\t': line += "\\t"; break;
        case '\n': line += "\\n"; break;
        case '\r': line += "\\r"; break;
        default: line += c;
        }
    }
    return line;
}

// Only text is folded, and only its letters A to Z, by adding 32. The end must therefore be given
// in lower case: "A.TMX" ends with ".tmx", but no text ends with ".TMX" here.
bool EndsWithIgnoringCase(const std::string &text, std::string_view end)
{
    // The sizes are unsigned: for a text shorter than end the subtraction below would wrap around
    // and index outside the text.
    if (text.size() < end.size())
        return false;
    for (std::size_t i = 0; i < end.size(); ++i) {
        char c = text[text.size() - end.size() + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
        if (c != end[i])
            return false;
    }
    return true;
}

// What a file gives the memory: its units by language, and what was left
// out, one sentence each.
struct FileUnits {
    // A .qrx, PO or XLIFF file gives exactly one group, even when it holds no units. A TMX file
    // gives one for each language taken, which may be none.
    std::vector<UnitsOfLanguage> groups;
    // RunMemoryAdd prints each after "note: PATH: ", so they carry neither the path nor a full
    // stop.
    std::vector<std::string> notes;
    std::string origin;
};

// The note for translations not taken because they lack a placeholder of
// their English text.
std::string LeftOutForPlaceholders(std::size_t count)
{
    return Plural(count, "translation that lacks", "translations that lack") + " a placeholder of its English text " +
           (count == 1 ? "was" : "were") + " left out";
}

// After a reader's scan of an input file: true when it read the whole file
// without an error; otherwise false, with the reason said.
bool ScanSucceeded(const std::string &path, const InputFileText &in, const std::optional<FormatError> &error)
{
    std::string message;
    // The read is judged before the format, since a text cut short by a failed read can give a
    // format error that would hide the real cause.
    if (!in.ok(&message)) {
        Error(message);
        return false;
    }
    if (error) {
        Error(path + (error->line ? ":" + std::to_string(error->line) : std::string()) + ": " + error->message);
        return false;
    }
    return true;
}

// The units of a translation file: its translated entries, in the file's
// language or the one given.
bool ReadQrxUnits(const std::string &path, const Options &options, CodePageChoice &codePages, FileUnits *units)
{
    const auto file = LoadOrReport(path);
    if (!file)
        return false;
    const CodePage &codePage = codePages.forFile(path, file->Language);
    UnitsOfLanguage group;
    // The language given wins over the file's own. The file's is in its code page and has to
    // become UTF-8 like the texts of the units.
    group.languageText = options.language ? *options.language : codePage.toUtf8(file->Language);
    std::size_t broken = 0;
    for (const auto &e : file->Entries) {
        // An untranslated entry is normal and passed over without a note; only the translations
        // refused below are counted.
        if (e.Translated.empty())
            continue;
        // The test sees the texts as the file holds them; they are converted to UTF-8 only once
        // the pair is taken.
        if (!halvorn::memory::WorthKeeping(e.English, e.Translated)) {
            ++broken;
            continue;
        }
        group.units.push_back({codePage.toUtf8(e.English), codePage.toUtf8(e.Translated)});
    }
    if (broken)
        units->notes.push_back(LeftOutForPlaceholders(broken));
    units->groups.push_back(std::move(group));
    return true;
}

// The units of a PO or XLIFF file: its translated entries but those marked
// fuzzy.
bool ReadInterchangeUnits(const std::string &path, const std::string &format, const Options &options,
                          FileUnits *units)
{
    std::string message;
    InputFileText in;
    if (!in.open(path, &message)) {
        Error(message);
        return false;
    }
    InterchangeDocument head;
    UnitsOfLanguage group;
    std::size_t fuzzy = 0, broken = 0;
    // The sink runs once for each entry during the scan. Empty translations go first, so that an
    // empty entry marked fuzzy is not counted, and fuzzy ones next, so that no entry is counted
    // twice. The texts are moved out only after all the tests have read them.
    const EntrySink sink = [&](InterchangeEntry &&e) {
        if (e.Translated.empty())
            return;
        if (e.fuzzy) {
            ++fuzzy;
            return;
        }
        if (!halvorn::memory::WorthKeeping(e.English, e.Translated)) {
            ++broken;
            return;
        }
        group.units.push_back({std::move(e.English), std::move(e.Translated)});
    };
    const auto error = format == "po" ? ScanPo(in, &head, sink) : ScanXliff(in, &head, sink);
    // Entries before a fault have already reached group by now. Returning before the group is
    // handed over keeps the units of a half-read file out of *units.
    if (!ScanSucceeded(path, in, error))
        return false;
    // This has to wait for the end of the scan, which fills head. If none of the three sources
    // applies, the language stays empty and RunMemoryAdd refuses the file.
    if (options.language)
        group.languageText = *options.language;
    else if (head.language && !IsPlaceholderHeaderValue(*head.language))
        group.languageText = *head.language;
    else if (head.targetLanguage)
        group.languageText = *head.targetLanguage;
    if (fuzzy)
        units->notes.push_back(Plural(fuzzy, "translation", "translations") + " marked fuzzy " +
                               (fuzzy == 1 ? "was" : "were") + " left out");
    if (broken)
        units->notes.push_back(LeftOutForPlaceholders(broken));
    units->groups.push_back(std::move(group));
    return true;
}

// The units of a TMX file: every language pair with English as the source,
// or with --language those of that language only.
bool ReadTmxUnits(const std::string &path, const Options &options, FileUnits *units)
{
    std::string message;
    InputFileText in;
    if (!in.open(path, &message)) {
        Error(message);
        return false;
    }
    const std::string only = options.language ? halvorn::memory::LanguageOf(*options.language) : std::string();
    // The groups by the language that each xml:lang stands for, compared
    // without case; the language as the first unit wrote it.
    std::map<std::string, std::size_t> byLanguage;
    std::map<std::string, std::string> readAs;  // xml:lang as written, to its language
    std::size_t otherLanguages = 0;
    TmxSummary summary;
    // Units arrive one at a time and in any mix of languages, so each is put into its group by
    // lookup. The groups grow in *units during the scan itself: after an error some are left
    // there, and RunMemoryAdd ignores them because this returns false.
    const auto error = ScanTmx(in, [&](TmxUnit &&u) {
        auto tag = readAs.find(u.language);
        // LanguageOf is asked once for each spelling of xml:lang; later units with the same
        // spelling take the answer from the map.
        if (tag == readAs.end())
            tag = readAs.emplace(u.language, halvorn::memory::LanguageOf(u.language)).first;
        const std::string fold = Lower(tag->second);
        if (!only.empty() && !EqualsIgnoringCase(tag->second, only)) {
            ++otherLanguages;
            return true;
        }
        // The index offered is that of the next new group, and emplace keeps the old one if the
        // language is known. Languages "de", "fr" and "DE" in turn get 0, 1 and 0. An index stays
        // right when the vector of groups grows, which a pointer into it would not.
        auto [it, made] = byLanguage.emplace(fold, units->groups.size());
        if (made)
            units->groups.push_back({tag->second, {}});
        units->groups[it->second].units.push_back({std::move(u.English), std::move(u.Translated)});
        return true;
    }, &summary);
    if (!ScanSucceeded(path, in, error))
        return false;
    for (std::string note : TmxSkipNotes(summary)) {
        // The notes of the other readers end without a full stop, so one at the end is dropped
        // here. The loop takes copies because it changes and then moves them.
        if (!note.empty() && note.back() == '.')
            note.pop_back();
        units->notes.push_back(std::move(note));
    }
    if (otherLanguages)
        units->notes.push_back(Plural(otherLanguages, "unit", "units") + " of other languages than " + only + " " +
                               (otherLanguages == 1 ? "was" : "were") + " left out");
    return true;
}

}  // namespace

// Takes the files one by one. A file that cannot be read or names no language is reported and
// skipped, and the command goes on but ends with kExitError. A failed write to the memory ends it
// at once; what earlier files added is not taken back.
int RunMemoryAdd(const Options &options, CodePageChoice &codePages)
{
    std::optional<Memory> memory = OpenMemory(options);
    if (!memory)
        return kExitError;
    int status = kExitOk;
    for (const std::string &path : options.files) {
        FileUnits units;
        const bool tmx = EndsWithIgnoringCase(path, ".tmx");
        // The two endings .tmx and .qrx are settled here, in any case of letters;
        // FormatFromFileName is asked only about other names.
        const std::string format = tmx ? "tmx" : EndsWithIgnoringCase(path, ".qrx") ? "qrx" : FormatFromFileName(path);
        // Stays false for a name of no known format, so that such a file takes the same way out as
        // one that failed to read.
        bool read = false;
        if (format == "qrx")
            read = ReadQrxUnits(path, options, codePages, &units);
        else if (format == "po" || format == "xliff")
            read = ReadInterchangeUnits(path, format, options, &units);
        else if (format == "tmx")
            read = ReadTmxUnits(path, options, &units);
        else
            Error(path + ": the translation memory takes translation files (.qrx), PO, XLIFF and TMX files; "
                         "this one's name ends otherwise");
        if (!read) {
            status = kExitError;
            continue;
        }
        for (const std::string &note : units.notes)
            Error("note: " + path + ": " + note);
        // One group without a language refuses the whole file, before anything of it is written. A
        // file without groups passes, and reports 0 added and 0 known.
        bool named = true;
        for (const UnitsOfLanguage &group : units.groups)
            named = named && !halvorn::memory::LanguageOf(group.languageText).empty();
        if (!named) {
            Error(path + ": the file names no language; give it with --language");
            status = kExitError;
            continue;
        }
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
        // The origin of a TMX file is its bare name. Any other file gets its full path with "."
        // and ".." resolved in the text: "sub/../a.qrx" given in /work becomes "/work/a.qrx", so
        // different spellings of one path give one origin. If the absolute path cannot be found,
        // the path stands as given.
        const std::string origin = tmx ? "imported from " + std::filesystem::path(path).filename().string()
                                       : (ec ? path : absolute.lexically_normal().string());
        const auto counts = memory->AddAll(origin, units.groups);
        if (!counts) {
            Error(MemoryMessage(options, "written", counts.cause()) + "; nothing of " + path + " was added");
            return kExitError;
        }
        // AddAll gives separate counts for the groups; the line printed sums them over the whole
        // file.
        std::size_t added = 0, known = 0;
        for (const auto &c : counts.value())
            added += c.added, known += c.known;
        std::printf("%s: %zu added, %zu already known\n", path.c_str(), added, known);
        // Output to a pipe or file is usually held back in a buffer; the flush shows each file's
        // result as soon as it is done, while later files may still take long.
        std::fflush(stdout);
    }
    return status;
}

// Looks up the text in options.files.front(), which is not a path here. Both that element and
// options.language are used unchecked, so the caller must have made sure of them.
int RunMemorySuggest(const Options &options, CodePageChoice &)
{
    std::size_t limit = 5;
    if (options.limit)
        limit = std::stoul(*options.limit);
    std::optional<Memory> memory = OpenMemory(options);
    if (!memory)
        return kExitError;
    const auto found = memory->Suggest(options.files.front(), *options.language, limit);
    if (!found) {
        Error(MemoryMessage(options, "read", found.cause()));
        return kExitError;
    }
    // The columns are the match in percent, the translation and the English text it belongs to;
    // OneLine keeps each text within its column.
    for (const auto &s : found.value())
        std::printf("%d\t%s\t%s\n", s.percent, OneLine(s.translation).c_str(), OneLine(s.english).c_str());
    // Finding nothing has an exit status of its own, apart from kExitError, so that a script can
    // tell it from a memory that could not be read.
    return found.value().empty() ? kExitProblem : kExitOk;
}

int RunMemoryExport(const Options &options, CodePageChoice &)
{
    std::optional<Memory> memory = OpenMemory(options);
    if (!memory)
        return kExitError;
    // xml:lang wants a language tag: the one given where it is one ("de",
    // "pt-BR"), else the code of the language named ("de" for "German");
    // "und" (undetermined) for a language without one.
    const std::string &given = *options.language;
    std::string tag;
    // IsLanguageTag alone would also accept "German", so the first separator must stand at
    // position 2 or 3: "pt_BR" has it at 2 and is kept as a tag. Without a separator the position
    // is npos, far above 3, so "de" and "German" both go on to LanguageCode.
    const bool shortTag = given.size() >= 2 && IsLanguageTag(given) &&
                          given.find_first_of("-_") >= 2 && given.find_first_of("-_") <= 3;
    if (shortTag) {
        tag = given;
        // Language tags in XML are joined by hyphens, so "pt_BR" is written as "pt-BR".
        std::replace(tag.begin(), tag.end(), '_', '-');
    } else if (const auto code = halvorn::LanguageCode(given)) {
        tag = *code;
    } else {
        tag = "und";
        Error("note: \"" + given + "\" names no language with a code; the translations are marked xml:lang=\"und\"");
    }
    std::size_t written = 0, left = 0;
    std::string readError;
    std::string error;
    const bool ok = WriteText(options.output, [&](const TextOut &out) {
        TmxWriter writer(tag, out);
        // The units go straight from the memory to the writer, without a list of them in between.
        // The tag only marks the output; the units are chosen by the language as the user gave it.
        const auto given = memory->ForEachUnit(*options.language, [&](const halvorn::memory::StoredUnit &u) {
            if (writer.add(u.english, u.translation))
                ++written;
            else
                ++left;
            return true;
        });
        // The callback returns nothing, so WriteText cannot learn of a failed read. The cause is
        // kept outside and tested before ok, which may well be true then.
        if (!given)
            readError = given.cause();
        writer.finish();
    }, &error);
    if (!readError.empty()) {
        Error(MemoryMessage(options, "read", readError));
        return kExitError;
    }
    if (!ok) {
        Error(error);
        return kExitError;
    }
    if (left)
        Error("note: " + Plural(left, "unit was", "units were") +
              " left out: its texts hold a control character that XML cannot carry");
    // Said only if no unit was met at all. Where units were met but all left out, the note above
    // has already explained the empty result.
    if (written == 0 && left == 0)
        Error("note: the translation memory holds no units of " + *options.language);
    return kExitOk;
}

int RunMemoryLanguages(const Options &options, CodePageChoice &)
{
    std::optional<Memory> memory = OpenMemory(options);
    if (!memory)
        return kExitError;
    const auto languages = memory->Languages();
    if (!languages) {
        Error(MemoryMessage(options, "read", languages.cause()));
        return kExitError;
    }
    for (const auto &l : languages.value())
        std::printf("%s\t%lld\n", l.language.c_str(), static_cast<long long>(l.units));
    return kExitOk;
}

// Fills the empty translations of one file from the memory and writes the result to
// options.output. All changes are made to the loaded entries first and written in one go at the
// end, so an error before that leaves the output untouched.
int RunFill(const Options &options, CodePageChoice &codePages)
{
    const std::string &path = options.files.front();
    // Taken while loading, so that it describes the very state of the file that the entries come
    // from; it is compared again before writing.
    halvorn::storage::FileIdentity identity;
    auto file = LoadOrReport(path, &identity);
    if (!file)
        return kExitError;
    const CodePage &codePage = codePages.forFile(path, file->Language);
    const std::string language = options.language ? *options.language : codePage.toUtf8(file->Language);
    if (halvorn::memory::LanguageOf(language).empty()) {
        Error(path + ": the file names no language; give it with --language");
        return kExitError;
    }
    std::optional<Memory> memory = OpenMemory(options);
    if (!memory)
        return kExitError;
    std::size_t empty = 0, filled = 0;
    for (std::size_t i = 0; i < file->Entries.size(); ++i) {
        auto &e = file->Entries[i];
        // Existing translations are never replaced. Entries without English text have nothing to
        // look up and do not count as empty in the final line either.
        if (!e.Translated.empty() || e.English.empty())
            continue;
        ++empty;
        const std::string english = codePage.toUtf8(e.English);
        const auto found = memory->Suggest(english, language, 1);
        if (!found) {
            Error(MemoryMessage(options, "read", found.cause()) + "; nothing was written");
            return kExitError;
        }
        // Only a full match is taken without asking the user: at 99 percent the entry stays empty.
        if (found.value().empty() || found.value().front().percent < 100)
            continue;
        const std::string &suggested = found.value().front().translation;
        const std::string entry = path + ": entry " + std::to_string(i + 1) + " (" + QuoteText(english) + ")";
        std::string missing;
        std::string translated = ToCodePage(codePage, suggested, &missing);
        // A translation with characters missing would be damaged, so the entry stays empty and the
        // warning names what the code page cannot hold.
        if (!missing.empty()) {
            Error("warning: " + entry + ": " + codePage.name() + " cannot hold " + missing +
                  " of the translation memory's " + QuoteText(suggested) + "; not filled");
            continue;
        }
        // Differing placeholders only bring a warning: unlike the case above, the entry is still
        // filled and counted.
        if (!halvorn::ParametersMatch(e.English, translated))
            Error("warning: " + entry + ": " + PlaceholderProblem(e.English, translated, QuoteText(suggested)));
        e.Translated = translated;
        ++filled;
    }
    // Filling in place: a program that saved the file meanwhile keeps its work.
    halvorn::storage::FileIdentity expected;
    // Only when the output is the input file itself is its identity at loading passed on as the
    // state expected; for another output, expected stays as it was constructed.
    if (halvorn::storage::IdentityOf(*options.output).sameFileAs(identity))
        expected = identity;
    std::string error;
    const bool written = WriteTranslationFile(*options.output, [&](const std::function<int(std::string_view)> &write) {
        int e = 0;
        // The first nonzero result of write makes the inner callback return false to the
        // serializer, and e keeps that code so that WriteTranslationFile receives it.
        halvorn::SerializeTranslationFile(file->Version, file->Language, file->Author, file->Entries,
                                          [&](std::string_view piece) { return (e = write(piece)) == 0; });
        return e;
    }, &error, expected);
    if (!written) {
        Error(error);
        return kExitError;
    }
    std::printf("%zu of %zu empty translations filled\n", filled, empty);
    return kExitOk;
}

}  // namespace qrx
