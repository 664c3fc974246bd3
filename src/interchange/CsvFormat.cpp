// Reading and writing CSV files (see CsvFormat.h).

#include "CsvFormat.h"

#include "TextHelpers.h"

#include <algorithm>
#include <cstring>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

namespace qrx {

namespace {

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

// The longest field read: the longest text a translation file can hold.
constexpr std::size_t kMaxField = 2147483647;

// One row as the splitter finds it: its first three fields, how many fields
// it has, and whether any field holds text. Fields beyond the third are
// only looked at, never kept, so that a row of millions of empty fields
// costs no memory.
struct Row {
    std::string fields[3];
    bool bare[3] = {false, false, false};  // not in quotes, with text
    std::size_t count = 0;
    bool textBeyond = false;  // a field after the third holds text
    bool blank = true;        // every field is empty
    std::int64_t line = 0;
};

// The bytes of an input, one at a time or a run at a time, each piece
// checked as UTF-8 before any of it is given: at a piece that is not, the
// input ends early, and utf8() says where.
class Bytes {
public:
    explicit Bytes(InputText &in) : in_(in) {}

    // The next byte, or -1 at the end.
    int peek() { return pos_ < piece_.size() ? static_cast<unsigned char>(piece_[pos_]) : refill(); }
    // Steps over n bytes of rest().
    void skip(std::size_t n = 1) { pos_ += n; }
    // The bytes from the next one to the end of its piece; empty only at
    // the end of the input.
    std::string_view rest()
    {
        peek();
        return piece_.substr(pos_);
    }
    // Steps over a byte order mark at the start.
    void skipByteOrderMark()
    {
        constexpr std::string_view mark = "\xEF\xBB\xBF";
        // The mark's bytes in one piece, even where the first piece is short;
        // no further than the bytes can still be the mark, so that nothing
        // past a first byte that can't (a 0 byte) is read here.
        while (rest().size() < mark.size() && !ended_ && mark.substr(0, rest().size()) == rest()) {
            std::string start(piece_.substr(pos_));
            if (refill() >= 0)
                start.append(piece_);
            held_.swap(start);
            piece_ = held_;
            pos_ = 0;
        }
        if (piece_.substr(pos_, mark.size()) == mark)
            pos_ += mark.size();
    }
    // Reads the rest of the input, only to check it as UTF-8.
    void drain()
    {
        while (refill() >= 0) {
        }
    }
    const Utf8Watch &utf8() const { return utf8_; }

private:
    int refill()
    {
        pos_ = 0;
        piece_ = {};
        if (ended_)
            return -1;
        std::string_view piece = pending_.empty() ? in_.next() : pending_;
        pending_ = {};
        // A piece is given up to its first 0 byte, and what follows it only
        // after: the reading may stop at that byte, and then what comes after
        // it is never looked at, in whatever pieces the input comes.
        const std::size_t through = ThroughFirstZero(piece);
        pending_ = piece.substr(through);
        piece = piece.substr(0, through);
        if (!utf8_.feed(piece) || piece.empty()) {
            ended_ = true;
            return -1;
        }
        piece_ = piece;
        return static_cast<unsigned char>(piece_[0]);
    }

    InputText &in_;
    std::string_view piece_;
    std::string_view pending_;  // the rest of the input's piece, after a 0 byte
    std::size_t pos_ = 0;
    std::string held_;
    bool ended_ = false;
    Utf8Watch utf8_;
};

// The separator between columns, as the first row that is not empty (the
// header row) shows it: the first comma, semicolon or tab outside quotes.
// A comma when the row has none. Reads only as far as that row goes.
char FindSeparator(Bytes &bytes)
{
    bytes.skipByteOrderMark();
    bool quoted = false;
    bool inRow = false;
    for (int c = bytes.peek(); c >= 0; bytes.skip(), c = bytes.peek()) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == '\0')
            break;  // refused as the row is split
        else if (!quoted && (c == ',' || c == ';' || c == '\t'))
            return static_cast<char>(c);
        else if (!quoted && (c == '\n' || c == '\r') && inRow)
            break;
        inRow = inRow || (c != '\n' && c != '\r');
    }
    return ',';
}

// Splits the input into rows, as they are asked for; the first fault of
// the split ends it.
class RowSplitter {
public:
    RowSplitter(Bytes &bytes, char separator) : in_(bytes), separator_(separator) {}

    // The next row into row; false at the end of the input or at a fault
    // (see error()). Without keep, the fields' text is only looked at:
    // the row's count and the split's faults are all that is wanted.
    bool next(Row &row, bool keep = true);
    const std::optional<FormatError> &error() const { return error_; }
    // The fault is one that ends the reading where it is (a 0 byte, a field
    // too long): the rest of the input is not gone through.
    bool stoppedAtOnce() const { return stopped_; }

private:
    bool fail(std::int64_t line, const char *why)
    {
        error_ = FormatError{line, why};
        return false;
    }
    bool field(std::string *text, bool &empty, bool &quoted);
    bool ends(int c) const { return c == separator_ || c == '\r' || c == '\n'; }

    bool stop(std::int64_t line, const char *why)
    {
        stopped_ = true;
        return fail(line, why);
    }

    Bytes &in_;
    const char separator_;
    std::int64_t line_ = 1;
    std::optional<FormatError> error_;
    bool stopped_ = false;
};

// One field, into *text unless it is null; empty says whether it has text.
bool RowSplitter::field(std::string *text, bool &empty, bool &quoted)
{
    empty = true;
    quoted = in_.peek() == '"';
    std::size_t length = 0;
    auto take = [&](std::string_view run) {
        if (run.empty())
            return true;
        empty = false;
        length += run.size();
        if (length > kMaxField)
            return false;
        if (text)
            text->append(run);
        in_.skip(run.size());
        return true;
    };
    const auto tooLong = [&](std::int64_t line) {
        return stop(line, "a field longer than 2147483647 bytes, the longest text a translation file holds");
    };
    if (in_.peek() == '"') {
        in_.skip();
        const std::int64_t fieldLine = line_;
        for (;;) {
            const std::string_view run = in_.rest();
            if (run.empty())
                return fail(fieldLine, "a quoted field has no closing quote");
            const auto quote = run.find('"');
            const std::string_view inside = run.substr(0, quote);
            line_ += std::count(inside.begin(), inside.end(), '\n');
            if (!take(inside))
                return tooLong(fieldLine);
            if (quote == std::string_view::npos)
                continue;
            in_.skip();  // the quote
            if (in_.peek() != '"')
                break;
            if (!take("\""))  // doubled
                return tooLong(fieldLine);
        }
        const int c = in_.peek();
        if (c >= 0 && !ends(c))
            return fail(line_, "text after the closing quote of a field; a field with a quote "
                               "in it must be quoted whole, with the quote doubled");
        return true;
    }
    for (std::string_view run = in_.rest(); !run.empty(); run = in_.rest()) {
        std::size_t k = 0;
        while (k < run.size() && !ends(run[k]) && run[k] != '"' && run[k] != '\0')
            ++k;
        if (!take(run.substr(0, k)))
            return tooLong(line_);
        if (k == run.size())
            continue;
        // Only a quoted field holds a 0 byte, as this program writes them.
        if (run[k] == '\0')
            return stop(line_, "a 0 byte outside a quoted field");
        if (run[k] == '"')
            return fail(line_, "a quote inside a field that does not start with one; a field "
                               "with a quote in it must be quoted whole, with the quote doubled");
        break;
    }
    return true;
}

bool RowSplitter::next(Row &row, bool keep)
{
    if (error_ || in_.peek() < 0)
        return false;
    row.line = line_;
    row.count = 0;
    row.textBeyond = false;
    row.blank = true;
    row.bare[0] = row.bare[1] = row.bare[2] = false;
    for (auto &f : row.fields)
        f.clear();
    for (;;) {
        bool empty = true, quoted = false;
        if (!field(keep && row.count < 3 ? &row.fields[row.count] : nullptr, empty, quoted))
            return false;
        if (row.count < 3)
            row.bare[row.count] = !quoted && !empty;
        if (!empty) {
            row.blank = false;
            row.textBeyond = row.textBeyond || row.count >= 3;
        }
        ++row.count;
        if (in_.peek() != separator_)
            break;
        in_.skip();
    }
    // The row ends with CRLF, LF or the end of the file.
    if (in_.peek() == '\r') {
        in_.skip();
        if (in_.peek() != '\n')
            return fail(line_, "a carriage return outside quotes that does not end the row");
    }
    if (in_.peek() == '\n') {
        in_.skip();
        ++line_;
    }
    return true;
}

}  // namespace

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
    const std::string number(Trim(field));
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

std::optional<FormatError> ScanCsv(InputText &in, InterchangeDocument *head, const EntrySink &sink,
                                   bool numbersChecked)
{
    char separator = ',';
    {
        Bytes bytes(in);
        separator = FindSeparator(bytes);
    }
    if (!in.rewind())
        return std::nullopt;  // the input's owner reports the failure

    InterchangeDocument &doc = *head;
    bool haveHeader = false;
    std::vector<std::int64_t> numbers;  // every entry number, for repeats
    auto take = [&](Row &row) -> std::optional<FormatError> {
        if (row.blank)
            return std::nullopt;
        auto fail = [&](const std::string &why) { return FormatError{row.line, why}; };
        if (!haveHeader) {
            haveHeader = true;
            if (row.count < 3 || Lower(Trim(row.fields[0])) != "entry" ||
                Lower(Trim(row.fields[1])) != "english" || Lower(Trim(row.fields[2])) != "translation")
                return fail("the first row must be the header row Entry,English,Translation, with commas, "
                            "semicolons or tabs between the columns");
            return std::nullopt;
        }
        if (row.count < 3)
            return fail("the row has " + std::to_string(row.count) + " fields; it needs 3");
        if (row.textBeyond)
            return fail("the row has text beyond the third column");

        const std::string key = Lower(Trim(row.fields[0]));
        std::string &value = row.fields[2];
        if (key == "version") {
            if (doc.version)
                return fail("a second Version row");
            const auto v = ParseVersion(std::string(Trim(value)));
            if (!v)
                return fail("the version is not a whole number: " + value);
            doc.version = *v;
            doc.versionLine = row.line;
        } else if (key == "language" || key == "author") {
            auto &target = key == "language" ? doc.language : doc.author;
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
            e.englishBare = row.bare[1];
            e.translatedBare = row.bare[2];
            e.number = *n;
            e.line = row.line;
            sink(std::move(e));
        }
        return std::nullopt;
    };

    // One pass, in the order the faults are reported: text that is not
    // UTF-8 anywhere, then a row that can't be split, then the first row
    // whose content is refused. Past that row the rows are only split, their
    // text not kept, so that a file refused early costs what its first rows
    // cost.
    std::optional<FormatError> error;
    {
        Bytes bytes(in);
        bytes.skipByteOrderMark();
        RowSplitter rows(bytes, separator);
        Row row;
        while (rows.next(row, !error))
            if (!error)
                error = take(row);
        if (rows.error() && !rows.stoppedAtOnce())
            bytes.drain();
        if (bytes.utf8().failed())
            return FormatError{bytes.utf8().badLine(),
                               "the file is not valid UTF-8; save it as CSV in UTF-8 (in a spreadsheet, choose the "
                               "character set Unicode (UTF-8) when saving)"};
        if (rows.error())
            return rows.error();
    }
    if (!error && !haveHeader)
        return FormatError{0, "the file is empty; it needs the header row Entry,English,Translation"};

    // A repeated entry number: sorting finds whether there is one; a second
    // look finds the first row, in file order, whose number came before.
    std::sort(numbers.begin(), numbers.end());
    std::vector<std::int64_t> repeated;
    for (std::size_t i = 1; i < numbers.size(); ++i)
        if (numbers[i] == numbers[i - 1] && (repeated.empty() || repeated.back() != numbers[i]))
            repeated.push_back(numbers[i]);
    numbers = std::vector<std::int64_t>();
    if (repeated.empty())
        return error;
    if (!in.rewind())
        return std::nullopt;
    std::vector<bool> seen(repeated.size(), false);
    bool pastHeader = false;
    Bytes bytes(in);
    bytes.skipByteOrderMark();
    RowSplitter rows(bytes, separator);
    Row row;
    while (rows.next(row)) {
        if (error && row.line >= error->line)
            return error;  // the first fault comes first
        if (row.blank)
            continue;
        if (!pastHeader) {
            pastHeader = true;
            continue;
        }
        if (IsHeaderKey(Lower(Trim(row.fields[0]))))
            continue;
        const auto n = EntryNumber(row.fields[0]);
        if (!n)
            continue;
        const auto it = std::lower_bound(repeated.begin(), repeated.end(), *n);
        if (it == repeated.end() || *it != *n)
            continue;
        const auto k = static_cast<std::size_t>(it - repeated.begin());
        if (seen[k])
            return FormatError{row.line, "a second row for entry " + std::string(Trim(row.fields[0]))};
        seen[k] = true;
    }
    return error;
}

std::variant<InterchangeDocument, FormatError> ReadCsv(const std::string &text)
{
    auto read = ReadWhole(text, [](InputText &in, InterchangeDocument *head, const EntrySink &sink) {
        return ScanCsv(in, head, sink);
    });
    if (auto *doc = std::get_if<InterchangeDocument>(&read))
        std::stable_sort(doc->entries.begin(), doc->entries.end(),
                         [](const InterchangeEntry &a, const InterchangeEntry &b) { return a.number < b.number; });
    return read;
}

}  // namespace qrx
