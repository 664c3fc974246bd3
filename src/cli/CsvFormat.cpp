/*
 * Turns a translation file into CSV text and CSV text back into entries. Writing sends a header
 * row, rows for version, language and author, then one row per entry, piece by piece. Reading
 * checks the UTF-8, then runs one row splitter over the text up to three times: for faults in the
 * quoting, to fill the head and pass entries on, and again only when entry numbers repeat. So the
 * text has to be whole in memory, and entries reach the sink before repeats are looked for.
 */
#include "CsvFormat.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

namespace qrx {

namespace {

// Quotes the text whatever it holds, so separators and line breaks inside it stay part of the
// field. Inner quotes are doubled: say "hi" becomes "say ""hi""".
std::string Quote(std::string_view utf8)
{
    std::string out = "\"";
    for (char c : utf8) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

// One row as the splitter finds it: its first three fields, how many fields
// it has, and whether any field holds text. Fields beyond the third are
// only looked at, never kept, so that a row of millions of empty fields
// costs no memory.
struct Row {
    std::string fields[3];
    std::size_t count = 0;
    bool textBeyond = false;  // a field after the third holds text
    bool blank = true;        // every field is empty
    std::int64_t line = 0;
};

// Splits the text into rows and gives each to onRow, which may stop the
// split with an error; the split's own errors stop it too.
// The separator between columns, as the first row that is not empty (the
// header row) shows it: the first comma, semicolon or tab outside quotes.
// A comma when the row has none.
char FindSeparator(const std::string &text)
{
    bool quoted = false;
    bool inRow = false;
    // Starts after a byte order mark, if there is one. A doubled quote flips quoted twice and so
    // changes nothing; in "a,b";c the comma is skipped and the semicolon is found.
    for (std::size_t pos = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == ',' || c == ';' || c == '\t'))
            return c;
        else if (!quoted && (c == '\n' || c == '\r') && inRow)
            break;
        inRow = inRow || (c != '\n' && c != '\r');
    }
    return ',';
}

// The row is reused and its fields are cleared before each new one, so onRow may move strings out
// of it but must not keep references. A line break at the end of the text starts no further row,
// while a separator there adds an empty field.
template <class OnRow>
std::optional<FormatError> SplitRows(const std::string &text, OnRow onRow)
{
    const char separator = FindSeparator(text);
    std::size_t pos = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    std::int64_t line = 1;
    Row row;
    std::string beyond;
    while (pos < text.size()) {
        row.line = line;
        row.count = 0;
        row.textBeyond = false;
        row.blank = true;
        for (auto &f : row.fields)
            f.clear();
        for (;;) {
            std::string &field = row.count < 3 ? row.fields[row.count] : beyond;
            field.clear();
            if (pos < text.size() && text[pos] == '"') {
                // A missing closing quote only shows at the end of the text, so the message needs
                // the line where the field opened.
                const std::int64_t fieldLine = line;
                ++pos;
                for (;;) {
                    if (pos >= text.size())
                        return FormatError{fieldLine, "a quoted field has no closing quote"};
                    const char c = text[pos++];
                    if (c == '"') {
                        if (pos < text.size() && text[pos] == '"') {
                            field += '"';
                            ++pos;
                            continue;
                        }
                        break;
                    }
                    if (c == '\n')
                        ++line;
                    field += c;
                }
                if (pos < text.size() && text[pos] != separator && text[pos] != '\r' && text[pos] != '\n')
                    return FormatError{line, "text after the closing quote of a field; a field with a quote "
                                             "in it must be quoted whole, with the quote doubled"};
            } else {
                while (pos < text.size() && text[pos] != separator && text[pos] != '\r' && text[pos] != '\n') {
                    if (text[pos] == '"')
                        return FormatError{line, "a quote inside a field that does not start with one; a field "
                                                 "with a quote in it must be quoted whole, with the quote doubled"};
                    field += text[pos++];
                }
            }
            // count does not include this field yet, so 3 means the fourth column.
            if (!field.empty()) {
                row.blank = false;
                row.textBeyond = row.textBeyond || row.count >= 3;
            }
            ++row.count;
            if (pos < text.size() && text[pos] == separator) {
                ++pos;
                continue;
            }
            break;
        }
        // The row ends with CRLF, LF or the end of the file.
        if (pos < text.size() && text[pos] == '\r') {
            // A carriage return counts only together with the line feed after it; one at the very
            // end of the text is refused too.
            if (pos + 1 >= text.size() || text[pos + 1] != '\n')
                return FormatError{line, "a carriage return outside quotes that does not end the row"};
            ++pos;
        }
        if (pos < text.size() && text[pos] == '\n') {
            ++pos;
            ++line;
        }
        if (auto error = onRow(row))
            return error;
    }
    return std::nullopt;
}

// Changes ASCII letters only, by their fixed distance of 32 (A is 65, a is 97); the bytes of other
// UTF-8 characters pass through.
std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return out;
}

// The result is a view into s and lasts only as long as the caller's string.
std::string_view TrimSpaces(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

}  // namespace

// The version, language and author rows leave the English column empty and put their value in the
// third, where ScanCsv looks for it. Entry numbers are the index plus 1.
void WriteCsv(const halvorn::TranslationFile &file, const halvorn::CodePage &codePage, const TextOut &put)
{
    put("Entry,English,Translation\r\n");
    put("Version,," + std::to_string(file.Version) + "\r\n");
    put("Language,," + Quote(codePage.toUtf8(file.Language)) + "\r\n");
    put("Author,," + Quote(codePage.toUtf8(file.Author)) + "\r\n");
    for (std::size_t i = 0; i < file.Entries.size(); ++i) {
        const auto &entry = file.Entries[i];
        put(std::to_string(i + 1) + "," + Quote(codePage.toUtf8(entry.English)) + "," +
            Quote(codePage.toUtf8(entry.Translated)) + "\r\n");
    }
}

std::string WriteCsv(const halvorn::TranslationFile &file, const halvorn::CodePage &codePage)
{
    std::string out;
    WriteCsv(file, codePage, [&out](std::string_view piece) { out += piece; });
    return out;
}

namespace {

// The number in the Entry column: digits, without a sign, from 1.
std::optional<std::int64_t> EntryNumber(const std::string &field)
{
    // errno must be 0 beforehand, because strtoll sets it on overflow but does not reset it on
    // success. The end check refuses 12x, and + needs its own test because strtoll accepts a sign.
    // 007 gives 7.
    const std::string number(TrimSpaces(field));
    char *end = nullptr;
    errno = 0;
    const long long n = std::strtoll(number.c_str(), &end, 10);
    if (number.empty() || *end != '\0' || errno != 0 || n < 1 || number[0] == '+')
        return std::nullopt;
    return n;
}

bool IsHeaderKey(const std::string &key)
{
    return key == "version" || key == "language" || key == "author";
}

}  // namespace

// head gets the version, language and author, and sink gets each entry in file order as its row is
// read. On an error both may already have received part of the file, so the caller has to discard
// that. With numbersChecked no numbers are gathered and repeats go unreported.
std::optional<FormatError> ScanCsv(const std::string &text, InterchangeDocument *head, const EntrySink &sink,
                                   bool numbersChecked)
{
    if (const auto bad = FindInvalidUtf8(text); bad != std::string::npos)
        return FormatError{LineAt(text, bad), "the file is not valid UTF-8; save it as CSV in UTF-8 (in a "
                                              "spreadsheet, choose the character set Unicode (UTF-8) when saving)"};
    // A row that can't be split is reported before anything a row says.
    if (auto error = SplitRows(text, [](const Row &) { return std::optional<FormatError>(); }))
        return error;

    InterchangeDocument &doc = *head;
    bool haveHeader = false;
    std::vector<std::int64_t> numbers;  // every entry number, for repeats
    auto error = SplitRows(text, [&](Row &row) -> std::optional<FormatError> {
        // Rows such as ,, are skipped, even ahead of the header.
        if (row.blank)
            return std::nullopt;
        auto fail = [&](const std::string &why) { return FormatError{row.line, why}; };
        if (!haveHeader) {
            haveHeader = true;
            if (row.count < 3 || Lower(TrimSpaces(row.fields[0])) != "entry" ||
                Lower(TrimSpaces(row.fields[1])) != "english" || Lower(TrimSpaces(row.fields[2])) != "translation")
                return fail("the first row must be the header row Entry,English,Translation, with commas, "
                            "semicolons or tabs between the columns");
            return std::nullopt;
        }
        if (row.count < 3)
            return fail("the row has " + std::to_string(row.count) + " fields; it needs 3");
        if (row.textBeyond)
            return fail("the row has text beyond the third column");

        const std::string key = Lower(TrimSpaces(row.fields[0]));
        std::string &value = row.fields[2];
        if (key == "version") {
            if (doc.version)
                return fail("a second Version row");
            const std::string number(TrimSpaces(value));
            char *end = nullptr;
            errno = 0;
            const long long v = std::strtoll(number.c_str(), &end, 10);
            // The range is checked on the wider type before the cast to 32 bits: 2147483648 still
            // fits in v and is refused here, while a number too big for v sets errno.
            if (number.empty() || *end != '\0' || errno != 0 || v < INT32_MIN || v > INT32_MAX)
                return fail("the version is not a whole number: " + value);
            doc.version = static_cast<std::int32_t>(v);
            doc.versionLine = row.line;
        } else if (key == "language" || key == "author") {
            auto &target = key == "language" ? doc.language : doc.author;
            // An empty value counts as given too, since the optional then holds an empty string.
            if (target)
                return fail("a second " + row.fields[0] + " row");
            target = std::move(value);
            (key == "language" ? doc.languageLine : doc.authorLine) = row.line;
        } else {
            const auto n = EntryNumber(row.fields[0]);
            if (!n)
                return fail("the Entry column must hold an entry number from 1, or Version, Language or Author");
            if (!numbersChecked)
                numbers.push_back(*n);
            InterchangeEntry e;
            e.English = std::move(row.fields[1]);
            e.Translated = std::move(value);
            e.number = *n;
            e.line = row.line;
            sink(std::move(e));
        }
        return std::nullopt;
    });
    if (!error && !haveHeader)
        return FormatError{0, "the file is empty; it needs the header row Entry,English,Translation"};

    // A repeated entry number: sorting finds whether there is one; a second
    // look finds the first row, in file order, whose number came before.
    std::sort(numbers.begin(), numbers.end());
    // Sorted numbers 3, 5, 5, 5, 7 put 5 in here once. The list comes out ascending, as
    // lower_bound below needs.
    std::vector<std::int64_t> repeated;
    for (std::size_t i = 1; i < numbers.size(); ++i)
        if (numbers[i] == numbers[i - 1] && (repeated.empty() || repeated.back() != numbers[i]))
            repeated.push_back(numbers[i]);
    // Assigning a new vector gives the memory back before the text is split again; clear would
    // keep it.
    numbers = std::vector<std::int64_t>();
    if (repeated.empty())
        return error;
    std::vector<bool> seen(repeated.size(), false);
    bool pastHeader = false;
    auto repeat = SplitRows(text, [&](const Row &row) -> std::optional<FormatError> {
        if (error && row.line >= error->line)
            return error;  // the first fault comes first
        if (row.blank)
            return std::nullopt;
        if (!pastHeader) {
            pastHeader = true;
            return std::nullopt;
        }
        if (IsHeaderKey(Lower(TrimSpaces(row.fields[0]))))
            return std::nullopt;
        const auto n = EntryNumber(row.fields[0]);
        if (!n)
            return std::nullopt;
        const auto it = std::lower_bound(repeated.begin(), repeated.end(), *n);
        if (it == repeated.end() || *it != *n)
            return std::nullopt;
        // k is the place in both repeated and seen. The first row with a number marks it, and the
        // next one is reported.
        const auto k = static_cast<std::size_t>(it - repeated.begin());
        if (seen[k])
            return FormatError{row.line, "a second row for entry " + std::string(TrimSpaces(row.fields[0]))};
        seen[k] = true;
        return std::nullopt;
    });
    return repeat ? repeat : error;
}

std::variant<InterchangeDocument, FormatError> ReadCsv(const std::string &text)
{
    InterchangeDocument doc;
    if (auto error = ScanCsv(text, &doc, [&doc](InterchangeEntry &&e) { doc.entries.push_back(std::move(e)); }))
        return *std::move(error);
    // Rows may come in any order: 3, 1, 2 becomes 1, 2, 3. Gaps stay, as each entry keeps its own
    // number.
    std::stable_sort(doc.entries.begin(), doc.entries.end(),
                     [](const InterchangeEntry &a, const InterchangeEntry &b) { return a.number < b.number; });
    return doc;
}

}  // namespace qrx
