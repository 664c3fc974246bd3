#pragma once

// What must hold for any bytes given to qrx's PO, CSV, XLIFF and TMX readers.
// Shared by the fuzz target and by the test that replays its corpus in the
// normal build.
//
// - A file that is refused says why, and where (a line, or 0 for the file
//   as a whole).
// - The checks of import (spreadsheet damage) and of check --strict run on
//   every entry read, and each warning says something.
// - A file that reads, and whose texts the code page holds, is a document:
//   written as PO, as CSV and as XLIFF, each reads back as the same document.
// - Read a few bytes at a time, as files are read a piece at a time, a file
//   gives the same entries, or the same refusal, as read whole.
// - A TMX file that reads gives units with an English text, a translation
//   and a language each, as many as its summary counts; the units of each
//   language, written as TMX, read back as the same units.

#include "CodePage.h"
#include "CsvFormat.h"
#include "PoFormat.h"
#include "SpreadsheetDamage.h"
#include "StrictCheck.h"
#include "TmxFormat.h"
#include "TranslationDocument.h"
#include "XliffFormat.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace qrx {

// The document that qrx import makes of a file without --base; empty when
// a text holds a character the code page lacks, or the version is refused.
inline std::optional<halvorn::TranslationFile> ImportedDocument(const InterchangeDocument &doc,
                                                               const halvorn::CodePage &codePage)
{
    if (doc.version && *doc.version >= 2)
        return std::nullopt;
    halvorn::TranslationFile file;
    file.Version = doc.version.value_or(1);
    auto convert = [&codePage](const std::optional<std::string> &utf8, std::string &out) {
        if (!utf8)
            return true;
        auto bytes = codePage.fromUtf8(*utf8);
        if (bytes)
            out = std::move(*bytes);
        return bytes.has_value();
    };
    // As import does: a placeholder value is not carried.
    auto carried = [](const std::optional<std::string> &value) {
        return value && !IsPlaceholderHeaderValue(*value) ? value : std::nullopt;
    };
    if (!convert(carried(doc.language), file.Language) || !convert(carried(doc.author), file.Author))
        return std::nullopt;
    for (const InterchangeEntry &e : doc.entries) {
        std::string english, translated;
        if (!convert(e.English, english) || !convert(e.Translated, translated))
            return std::nullopt;
        file.Entries.push_back({english, translated});
    }
    return file;
}

// Empty when all holds; otherwise what went wrong.
enum class Format { Po, Csv, Xliff };

inline const char *FormatName(Format format)
{
    return format == Format::Po ? "PO" : format == Format::Csv ? "CSV" : "XLIFF";
}

inline std::variant<InterchangeDocument, FormatError> ReadAs(Format format, const std::string &text)
{
    return format == Format::Po ? ReadPo(text) : format == Format::Csv ? ReadCsv(text) : ReadXliff(text);
}

// A text given a few bytes at a time.
class PiecewiseText : public InputText {
public:
    PiecewiseText(std::string_view text, std::size_t size) : text_(text), size_(size) {}
    std::string_view next() override
    {
        const std::string_view piece = text_.substr(pos_, size_);
        pos_ += piece.size();
        return piece;
    }
    bool rewind() override
    {
        pos_ = 0;
        return true;
    }

private:
    std::string_view text_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

struct Scanned {
    std::optional<FormatError> error;
    InterchangeDocument doc;  // the entries in file order
};

inline Scanned ScanAs(Format format, InputText &in)
{
    Scanned s;
    const EntrySink sink = [&s](InterchangeEntry &&e) { s.doc.entries.push_back(std::move(e)); };
    s.error = format == Format::Po    ? ScanPo(in, &s.doc, sink)
              : format == Format::Csv ? ScanCsv(in, &s.doc, sink)
                                      : ScanXliff(in, &s.doc, sink);
    return s;
}

// Empty when both scans agree: the same refusal, or the same document.
inline std::string Disagreement(const Scanned &whole, const Scanned &pieces)
{
    if (whole.error || pieces.error) {
        if (!whole.error || !pieces.error)
            return std::string("refused only when read ") + (whole.error ? "whole" : "in pieces");
        if (whole.error->line != pieces.error->line || whole.error->message != pieces.error->message)
            return "refused at line " + std::to_string(whole.error->line) + " whole (" + whole.error->message +
                   "), at line " + std::to_string(pieces.error->line) + " in pieces (" + pieces.error->message + ")";
        return {};  // the entries before a refusal may differ
    }
    const InterchangeDocument &a = whole.doc, &b = pieces.doc;
    if (a.version != b.version || a.language != b.language || a.author != b.author ||
        a.versionLine != b.versionLine || a.languageLine != b.languageLine || a.authorLine != b.authorLine)
        return "another header";
    if (a.entries.size() != b.entries.size())
        return "another number of entries";
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
        const InterchangeEntry &x = a.entries[i], &y = b.entries[i];
        if (x.English != y.English || x.Translated != y.Translated || x.number != y.number || x.line != y.line ||
            x.fuzzy != y.fuzzy)
            return "entry " + std::to_string(i + 1) + " differs";
    }
    return {};
}

struct TmxScanned {
    std::optional<FormatError> error;
    std::vector<TmxUnit> units;
    TmxSummary summary;
};

inline TmxScanned ScanTmxAll(InputText &in)
{
    TmxScanned s;
    s.error = ScanTmx(in, [&s](TmxUnit &&u) { s.units.push_back(std::move(u)); return true; }, &s.summary);
    return s;
}

inline std::string CheckTmx(const std::string &text)
{
    WholeText whole(text);
    const TmxScanned once = ScanTmxAll(whole);
    for (const std::size_t size : {1, 3}) {
        PiecewiseText pieces(text, size);
        const TmxScanned again = ScanTmxAll(pieces);
        const std::string way = "TMX read " + std::to_string(size) + " bytes at a time: ";
        if (once.error || again.error) {
            if (!once.error || !again.error || once.error->line != again.error->line ||
                once.error->message != again.error->message)
                return way + "another refusal";
            continue;
        }
        const TmxSummary &a = once.summary, &b = again.summary;
        if (a.translationUnits != b.translationUnits || a.units != b.units || a.withoutEnglish != b.withoutEnglish ||
            a.emptyEnglish != b.emptyEnglish || a.emptyTranslations != b.emptyTranslations ||
            a.firstSkippedLine != b.firstSkippedLine || once.units.size() != again.units.size())
            return way + "another summary";
        for (std::size_t i = 0; i < once.units.size(); ++i) {
            const TmxUnit &x = once.units[i], &y = again.units[i];
            if (x.English != y.English || x.Translated != y.Translated || x.language != y.language || x.line != y.line)
                return way + "unit " + std::to_string(i + 1) + " differs";
        }
    }
    if (once.error) {
        if (once.error->message.empty() || once.error->line < 0)
            return "TMX: a refusal without a reason or with line " + std::to_string(once.error->line);
        return {};
    }
    if (once.summary.units != static_cast<std::int64_t>(once.units.size()))
        return "TMX: the summary counts another number of units";
    // The units of each language, in file order, as a writer of that
    // language is given them.
    std::map<std::string, std::vector<const TmxUnit *>> languages;
    for (const TmxUnit &u : once.units) {
        if (u.English.empty() || u.Translated.empty() || u.language.empty())
            return "TMX: a unit without an English text, a translation or a language";
        languages[u.language].push_back(&u);
    }
    for (const auto &[language, units] : languages) {
        std::string written;
        TmxWriter writer(language, [&written](std::string_view piece) { written += piece; });
        std::vector<const TmxUnit *> kept;
        for (const TmxUnit *u : units) {
            const bool carried = TmxWriter::CanCarry(u->English) && TmxWriter::CanCarry(u->Translated);
            if (writer.add(u->English, u->Translated) != carried)
                return "TMX: the writer refuses what XML can carry, or writes what it cannot";
            if (carried)
                kept.push_back(u);
        }
        writer.finish();
        auto back = ReadTmx(written);
        if (const auto *error = std::get_if<FormatError>(&back))
            return "TMX written does not read back: line " + std::to_string(error->line) + ": " + error->message;
        const auto &read = std::get<std::vector<TmxUnit>>(back);
        if (read.size() != kept.size())
            return "TMX written reads back with another number of units";
        for (std::size_t i = 0; i < read.size(); ++i)
            if (read[i].English != kept[i]->English || read[i].Translated != kept[i]->Translated ||
                read[i].language != language)
                return "TMX written reads back with unit " + std::to_string(i + 1) + " changed";
    }
    return {};
}

inline std::string CheckInterchange(std::string_view bytes, const halvorn::CodePage &codePage)
{
    const std::string text(bytes);
    if (auto problem = CheckTmx(text); !problem.empty())
        return problem;
    const Format formats[] = {Format::Po, Format::Csv, Format::Xliff};
    for (const Format from : formats) {
        const char *name = FormatName(from);
        {
            WholeText whole(text);
            const Scanned once = ScanAs(from, whole);
            for (const std::size_t size : {1, 3}) {
                PiecewiseText pieces(text, size);
                if (const auto why = Disagreement(once, ScanAs(from, pieces)); !why.empty())
                    return std::string(name) + " read " + std::to_string(size) + " bytes at a time: " + why;
            }
        }
        auto read = ReadAs(from, text);
        if (const auto *error = std::get_if<FormatError>(&read)) {
            if (error->message.empty() || error->line < 0)
                return std::string(name) + ": a refusal without a reason or with line " + std::to_string(error->line);
            continue;
        }
        // The checks of what the entries say run on any text, and every
        // warning has something to say.
        std::string silent;
        const auto &entries = std::get<InterchangeDocument>(read).entries;
        StrictCheck strict([&entries](std::size_t k, bool english) {
            return english ? entries[k].English : entries[k].Translated;
        });
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (const auto why = SpreadsheetDamage(entries[i].English, entries[i].Translated); why && why->empty())
                silent = "a spreadsheet warning without a text";
            // A text is never changed from itself, and a change found between
            // two texts has a reason; the keys are made of any text.
            if (ChangedOnItsWay(entries[i].English, entries[i].English))
                silent = "a text changed on its way from itself";
            if (const auto why = ChangedOnItsWay(entries[i].English, entries[i].Translated); why && why->empty())
                silent = "a change on the way without a reason";
            if (WayKey(entries[i].English).empty())
                silent = "an empty key";
            strict.entry(i, entries[i].English, entries[i].Translated, [&](const std::string &warning) {
                if (warning.empty())
                    silent = "a strict warning without a text";
            });
        }
        if (!silent.empty())
            return std::string(name) + ": " + silent;
        const auto file = ImportedDocument(std::get<InterchangeDocument>(read), codePage);
        if (!file)
            continue;
        for (const Format to : formats) {
            const std::string written = to == Format::Po    ? WritePo(*file, codePage)
                                        : to == Format::Csv ? WriteCsv(*file, codePage)
                                                            : WriteXliff(*file, codePage);
            auto back = ReadAs(to, written);
            const std::string way = std::string(name) + " written as " + FormatName(to);
            if (const auto *error = std::get_if<FormatError>(&back))
                return way + " does not read back: line " + std::to_string(error->line) + ": " + error->message;
            const auto again = ImportedDocument(std::get<InterchangeDocument>(back), codePage);
            if (!again)
                return way + " reads back with texts the code page lacks";
            if (again->Version != file->Version || again->Language != file->Language ||
                again->Author != file->Author || again->Entries != file->Entries)
                return way + " reads back as another document";
        }
    }
    return {};
}

}  // namespace qrx
