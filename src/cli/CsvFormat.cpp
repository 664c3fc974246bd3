#include "CsvFormat.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <set>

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

struct Record {
    std::vector<std::string> fields;
    int line = 0;
};

std::variant<std::vector<Record>, FormatError> SplitRecords(const std::string &text)
{
    std::vector<Record> records;
    std::size_t pos = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    int line = 1;
    while (pos < text.size()) {
        Record record;
        record.line = line;
        for (;;) {
            std::string field;
            if (pos < text.size() && text[pos] == '"') {
                const int fieldLine = line;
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
                if (pos < text.size() && text[pos] != ',' && text[pos] != '\r' && text[pos] != '\n')
                    return FormatError{line, "text after the closing quote of a field"};
            } else {
                while (pos < text.size() && text[pos] != ',' && text[pos] != '\r' && text[pos] != '\n') {
                    if (text[pos] == '"')
                        return FormatError{line, "a quote inside a field that does not start with one"};
                    field += text[pos++];
                }
            }
            record.fields.push_back(std::move(field));
            if (pos < text.size() && text[pos] == ',') {
                ++pos;
                continue;
            }
            break;
        }
        // The record ends with CRLF, LF or the end of the file.
        if (pos < text.size() && text[pos] == '\r') {
            if (pos + 1 >= text.size() || text[pos + 1] != '\n')
                return FormatError{line, "a carriage return outside quotes that does not end the row"};
            ++pos;
        }
        if (pos < text.size() && text[pos] == '\n') {
            ++pos;
            ++line;
        }
        records.push_back(std::move(record));
    }
    return records;
}

std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return out;
}

std::string_view TrimSpaces(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::string WriteCsv(const halvorn::TranslationFile &file, const halvorn::CodePage &codePage)
{
    std::string out = "Entry,English,Translation\r\n";
    out += "Version,," + std::to_string(file.Version) + "\r\n";
    out += "Language,," + Quote(codePage.toUtf8(file.Language)) + "\r\n";
    out += "Author,," + Quote(codePage.toUtf8(file.Author)) + "\r\n";
    for (std::size_t i = 0; i < file.Entries.size(); ++i) {
        const auto &entry = file.Entries[i];
        out += std::to_string(i + 1) + "," + Quote(codePage.toUtf8(entry.English)) + "," +
               Quote(codePage.toUtf8(entry.Translated)) + "\r\n";
    }
    return out;
}

std::variant<InterchangeDocument, FormatError> ReadCsv(const std::string &text)
{
    if (const auto bad = FindInvalidUtf8(text); bad != std::string::npos)
        return FormatError{LineAt(text, bad), "the file is not valid UTF-8"};
    auto split = SplitRecords(text);
    if (auto *e = std::get_if<FormatError>(&split))
        return *e;
    auto &records = std::get<std::vector<Record>>(split);

    auto blank = [](const Record &r) {
        return std::all_of(r.fields.begin(), r.fields.end(), [](const std::string &f) { return f.empty(); });
    };
    records.erase(std::remove_if(records.begin(), records.end(), blank), records.end());
    if (records.empty())
        return FormatError{0, "the file is empty; it needs the header row Entry,English,Translation"};

    const auto &header = records.front().fields;
    if (header.size() < 3 || Lower(TrimSpaces(header[0])) != "entry" || Lower(TrimSpaces(header[1])) != "english" ||
        Lower(TrimSpaces(header[2])) != "translation")
        return FormatError{records.front().line, "the first row must be the header row Entry,English,Translation"};

    InterchangeDocument doc;
    std::set<std::int64_t> numbers;
    for (std::size_t r = 1; r < records.size(); ++r) {
        Record &record = records[r];
        auto fail = [&](const std::string &why) -> std::variant<InterchangeDocument, FormatError> {
            return FormatError{record.line, why};
        };
        if (record.fields.size() < 3)
            return fail("the row has " + std::to_string(record.fields.size()) + " fields; it needs 3");
        for (std::size_t f = 3; f < record.fields.size(); ++f)
            if (!record.fields[f].empty())
                return fail("the row has text beyond the third column");

        const std::string key = Lower(TrimSpaces(record.fields[0]));
        std::string &value = record.fields[2];
        if (key == "version") {
            if (doc.version)
                return fail("a second Version row");
            const std::string number(TrimSpaces(value));
            char *end = nullptr;
            errno = 0;
            const long long v = std::strtoll(number.c_str(), &end, 10);
            if (number.empty() || *end != '\0' || errno != 0 || v < INT32_MIN || v > INT32_MAX)
                return fail("the version is not a whole number: " + value);
            doc.version = static_cast<std::int32_t>(v);
        } else if (key == "language" || key == "author") {
            auto &target = key == "language" ? doc.language : doc.author;
            if (target)
                return fail("a second " + record.fields[0] + " row");
            target = std::move(value);
            (key == "language" ? doc.languageLine : doc.authorLine) = record.line;
        } else {
            const std::string number(TrimSpaces(record.fields[0]));
            char *end = nullptr;
            errno = 0;
            const long long n = std::strtoll(number.c_str(), &end, 10);
            if (number.empty() || *end != '\0' || errno != 0 || n < 1 || number[0] == '+')
                return fail("the Entry column must hold an entry number from 1, or Version, Language or Author");
            if (!numbers.insert(n).second)
                return fail("a second row for entry " + number);
            InterchangeEntry e;
            e.English = std::move(record.fields[1]);
            e.Translated = std::move(value);
            e.number = n;
            e.line = record.line;
            doc.entries.push_back(std::move(e));
        }
    }
    std::stable_sort(doc.entries.begin(), doc.entries.end(),
                     [](const InterchangeEntry &a, const InterchangeEntry &b) { return a.number < b.number; });
    return doc;
}

}  // namespace qrx
