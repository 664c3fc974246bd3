// Reading and writing PO files (see PoFormat.h).

#include "PoFormat.h"

#include "EnglishStrings.h"

#include "TextHash.h"
#include "TextHelpers.h"
#include "TextView.h"
#include "misc.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <iconv.h>
#include <new>
#include <unordered_set>
#include <vector>

namespace qrx {

namespace {

// ---- writing ----

// The text as the inside of a PO string: C escapes for the quote, the
// backslash and the control characters, three-digit octal for those without
// a letter of their own.
std::string EscapePo(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\v': out += "\\v"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char octal[8];
                std::snprintf(octal, sizeof octal, "\\%03o", c);
                out += octal;
            } else {
                out += ch;
            }
        }
    }
    return out;
}

// keyword "text", or, when the text has a line feed before its end, the
// usual multi-line form that breaks after each line feed.
void WriteKeyword(std::string &out, std::string_view keyword, std::string_view utf8)
{
    const auto lf = utf8.find('\n');
    out += keyword;
    if (lf == std::string_view::npos || lf + 1 == utf8.size()) {
        out += " \"" + EscapePo(utf8) + "\"\n";
        return;
    }
    out += " \"\"\n";
    while (!utf8.empty()) {
        const auto end = utf8.find('\n');
        const std::size_t n = end == std::string_view::npos ? utf8.size() : end + 1;
        out += "\"" + EscapePo(utf8.substr(0, n)) + "\"\n";
        utf8.remove_prefix(n);
    }
}

std::string EscapeHeaderValue(std::string_view utf8)
{
    std::string out;
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += ch;
        }
    }
    return out;
}

// The byte gettext keeps between a context and a text, and refuses inside one.
constexpr char kContextSeparator = '\x04';
constexpr std::string_view kEscapedSuffix = " (escaped)";

// The layer of an "(escaped)" entry: "\\" and "\x04".
std::string EscapeSeparator(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        if (c == '\\')
            out += "\\\\";
        else if (c == kContextSeparator)
            out += "\\x04";
        else
            out += c;
    }
    return out;
}

// An empty language as "und"; "und" itself so that it does not read as empty.
std::string LanguageValue(const std::string &utf8)
{
    if (utf8.empty())
        return "und";
    if (utf8 == "und")
        return "\\x75nd";
    return EscapeHeaderValue(utf8);
}

// "YYYY-MM-DD HH:MM+0000", as gettext writes dates.
std::string PoDate(std::int64_t seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm {};
    char text[64];
    if (!::gmtime_r(&t, &tm) || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M+0000", &tm) == 0)
        return "1970-01-01 00:00+0000";
    return text;
}

// ---- reading ----

struct Pending {
    bool started = false;
    bool hasContext = false;
    bool hasId = false;
    bool hasStr = false;
    std::string context, id, str;
    std::int64_t line = 0;
    bool fuzzy = false;
    std::string *last = nullptr;  // the string that continuation lines extend
};

// Parses the quoted string that starts at pos (on its opening quote),
// appends its text to out and leaves pos after its closing quote.
bool ParseOneString(std::string_view line, std::size_t &pos, std::string *out, std::string *why)
{
    // Without out, the string is only checked.
    const auto put = [out](char c) {
        if (out)
            *out += c;
    };
    ++pos;
    for (;;) {
        if (pos >= line.size()) {
            *why = "the string has no closing quote";
            return false;
        }
        const char c = line[pos++];
        if (c == '"')
            break;
        if (c != '\\') {
            put(c);
            continue;
        }
        if (pos >= line.size()) {
            *why = "the string has no closing quote";
            return false;
        }
        const char e = line[pos++];
        switch (e) {
        case '"': put('"'); break;
        case '\\': put('\\'); break;
        case 'a': put('\a'); break;
        case 'b': put('\b'); break;
        case 't': put('\t'); break;
        case 'n': put('\n'); break;
        case 'v': put('\v'); break;
        case 'f': put('\f'); break;
        case 'r': put('\r'); break;
        case 'x': {
            int value = 0, digits = 0;
            while (digits < 2 && pos < line.size() && HexDigitValue(line[pos]) >= 0) {
                value = value * 16 + HexDigitValue(line[pos++]);
                ++digits;
            }
            if (digits == 0) {
                *why = "\\x needs a hexadecimal digit";
                return false;
            }
            put(static_cast<char>(value));
            break;
        }
        default:
            if (e >= '0' && e <= '7') {
                int value = e - '0';
                for (int digits = 1; digits < 3 && pos < line.size() && line[pos] >= '0' && line[pos] <= '7'; ++digits)
                    value = value * 8 + (line[pos++] - '0');
                if (value > 0xFF) {
                    *why = "an octal escape above \\377";
                    return false;
                }
                put(static_cast<char>(value));
            } else {
                *why = std::string("unknown escape \\") + e;
                return false;
            }
        }
    }
    return true;
}

// Parses the quoted strings from pos of line to its end, and appends them
// to out: one or more, separated by spaces. Escapes give bytes, as in C.
bool ParseString(std::string_view line, std::size_t pos, std::string *out, std::string *why)
{
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
        ++pos;
    if (pos >= line.size() || line[pos] != '"') {
        *why = "a quoted string was expected";
        return false;
    }
    // A long line is checked whole before its text is taken, so that a
    // string of megabytes that is never closed is refused without a copy.
    if (out && line.size() - pos > (std::size_t(1) << 20) && !ParseString(line, pos, nullptr, why))
        return false;
    // One string per turn; a line may hold any number of them.
    while (pos < line.size() && line[pos] == '"') {
        if (!ParseOneString(line, pos, out, why))
            return false;
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t' || line[pos] == '\r'))
            ++pos;
    }
    if (pos != line.size()) {
        *why = "unexpected text after the closing quote";
        return false;
    }
    return true;
}

// The longest line read: the longest text a translation file can hold.
constexpr std::size_t kMaxLine = halvorn::ByteReader::kMaxLength;

// The bytes of a line that spans pieces. It grows with realloc, which
// moves a block of megabytes by remapping its pages instead of copying
// them: a line of hundreds of megabytes is held once, not twice over, while
// it is gathered.
class LineCarry {
public:
    LineCarry() = default;
    LineCarry(const LineCarry &) = delete;
    LineCarry &operator=(const LineCarry &) = delete;
    ~LineCarry() { std::free(data_); }

    void clear() { size_ = 0; }
    void append(std::string_view bytes)
    {
        if (size_ + bytes.size() > capacity_) {
            const std::size_t capacity = std::max(size_ + bytes.size(), 2 * capacity_);
            void *grown = std::realloc(data_, capacity);
            if (!grown)
                throw std::bad_alloc();
            data_ = static_cast<char *>(grown);
            capacity_ = capacity;
        }
        std::memcpy(data_ + size_, bytes.data(), bytes.size());
        size_ += bytes.size();
    }
    std::string_view view() const { return {data_, size_}; }
    std::size_t size() const { return size_; }

private:
    char *data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// The lines of an input, without their line feeds. A line is a view into
// the piece it lies in, or, when it spans pieces, into a copy of it; either
// is valid until the next line is asked for. The input is read only as far
// as the lines asked for reach. A 0 byte, or a line longer than kMaxLine,
// ends the lines where it is met, before the rest of its line is read:
// fault() then says what and where.
class LineReader {
public:
    explicit LineReader(InputText &in) : in_(in) {}

    // Line lineNo (from 1), with a byte order mark taken off the first.
    bool next(std::string_view &line, std::int64_t lineNo)
    {
        if (!nextLine(line, lineNo))
            return false;
        if (lineNo == 1 && StartsWith(line, "\xEF\xBB\xBF"))
            line.remove_prefix(3);
        return true;
    }
    // The input has given its last piece: every line has been asked for.
    bool exhausted() const { return ended_; }
    // What ended the lines early, if anything did.
    const std::optional<FormatError> &fault() const { return fault_; }

private:
    bool nextLine(std::string_view &line, std::int64_t lineNo)
    {
        if (fault_)
            return false;
        carry_.clear();
        bool carrying = false;
        for (;;) {
            if (!piece_.empty()) {
                const void *found = std::memchr(piece_.data(), '\n', piece_.size());
                const std::size_t lf =
                    found ? static_cast<std::size_t>(static_cast<const char *>(found) - piece_.data()) : piece_.size();
                const std::string_view part = piece_.substr(0, lf);
                if (std::memchr(part.data(), '\0', part.size())) {
                    fault_ = FormatError{lineNo, "a 0 byte, which a PO file does not hold"};
                    return false;
                }
                if (carry_.size() + part.size() > kMaxLine) {
                    fault_ = FormatError{lineNo, "a line longer than " + std::to_string(kMaxLine) +
                                                     " bytes, the longest text a translation file holds"};
                    return false;
                }
                if (found) {
                    if (carrying) {
                        carry_.append(part);
                        line = carry_.view();
                    } else {
                        line = part;
                    }
                    piece_.remove_prefix(lf + 1);
                    return true;
                }
                carry_.append(piece_);
                carrying = true;
                piece_ = {};
            }
            if (ended_)
                break;
            piece_ = in_.next();
            ended_ = piece_.empty();
        }
        line = carry_.view();
        return carrying;
    }

    InputText &in_;
    std::string_view piece_;
    LineCarry carry_;
    bool ended_ = false;
    std::optional<FormatError> fault_;
};


// Undoes EscapeHeaderValue. A backslash that starts neither "\\" nor "\xHH"
// stays as it is, as other tools write header values without that layer.
std::string UnescapeHeaderValue(std::string_view value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else if (value[i] == '\\' && i + 3 < value.size() && value[i + 1] == 'x' &&
                   HexDigitValue(value[i + 2]) >= 0 && HexDigitValue(value[i + 3]) >= 0) {
            out += static_cast<char>(HexDigitValue(value[i + 2]) * 16 + HexDigitValue(value[i + 3]));
            i += 3;
        } else {
            out += value[i];
        }
    }
    return out;
}

// Fills the language, author and version from the header's fields.
std::optional<FormatError> ReadHeader(const Pending &header, InterchangeDocument *doc)
{
    std::string_view fields = header.str;
    while (!fields.empty()) {
        const auto end = fields.find('\n');
        std::string_view field = fields.substr(0, end);
        fields.remove_prefix(end == std::string_view::npos ? fields.size() : end + 1);
        const auto colon = field.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view name = field.substr(0, colon);
        std::string_view value = field.substr(colon + 1);
        if (!value.empty() && value.front() == ' ')
            value.remove_prefix(1);

        if (EqualsIgnoringCase(name, "Language")) {
            doc->language = value == "und" ? std::string() : UnescapeHeaderValue(value);
            doc->languageLine = header.line;
        } else if (EqualsIgnoringCase(name, "Last-Translator")) {
            doc->author = UnescapeHeaderValue(value);
            doc->authorLine = header.line;
        } else if (EqualsIgnoringCase(name, "X-QRX-Version")) {
            const std::string text(value);
            const auto v = ParseVersion(text);
            if (!v)
                return FormatError{header.line, "the header field X-QRX-Version is not a whole number: " + text};
            doc->version = *v;
            doc->versionLine = header.line;
        }
    }
    return std::nullopt;
}

// The flags of a "#," comment line, such as "fuzzy, c-format": whether
// "fuzzy" is one of them.
bool HasFuzzyFlag(std::string_view flags)
{
    while (!flags.empty()) {
        const auto end = flags.find(',');
        std::string_view flag = flags.substr(0, end);
        flags.remove_prefix(end == std::string_view::npos ? flags.size() : end + 1);
        const auto first = flag.find_first_not_of(" \t\r");
        if (first != std::string_view::npos &&
            flag.substr(first, flag.find_last_not_of(" \t\r") - first + 1) == "fuzzy")
            return true;
    }
    return false;
}

// Finds the charset in the header's strings as they are read, a line's
// text at a time, keeping only what may still be part of the answer: the
// first letters of a field until they show whether it is Content-Type, the
// last few characters of that field until "charset=" appears (it may be
// split between lines), then the name itself. A header of millions of
// lines, or one field of millions of lines, is not kept.
class CharsetFinder {
public:
    // text: one line's string as it is written, without its quotes.
    void add(std::string_view text, std::int64_t lineNo)
    {
        // The fields end with the escape \n, as they are written; a
        // backslash that ended the line before escapes this line's first
        // character.
        if (backslashEnded_ && !text.empty() && text.front() == 'n') {
            if ((state_ == State::Head || state_ == State::Seek) && !field_.empty())
                field_.pop_back();
            endField();
            text.remove_prefix(1);
        }
        while (!text.empty() && state_ != State::Done) {
            const auto end = text.find("\\n");
            if (end == std::string_view::npos) {
                feed(text, lineNo);
                break;
            }
            feed(text.substr(0, end), lineNo);
            endField();
            text.remove_prefix(end + 2);
        }
        backslashEnded_ = !text.empty() && text.back() == '\\';
    }

    // The charset's name and the line "charset=" is on; an empty name when
    // there was none.
    std::pair<std::string, std::int64_t> result()
    {
        if (state_ == State::Name || state_ == State::Done)
            return {std::move(name_), line_};
        return {std::string(), 0};
    }

    bool done() const { return state_ == State::Done; }

private:
    static constexpr std::string_view kName = "Content-Type:";
    static constexpr std::string_view kCharset = "charset=";
    enum class State { Head, Skip, Seek, Name, Done };

    static bool NameCharacter(char c)
    {
        return std::isalnum(static_cast<unsigned char>(c)) ||
               std::string_view("-_.:+()").find(c) != std::string_view::npos;
    }

    void feed(std::string_view part, std::int64_t lineNo)
    {
        if (part.empty())
            return;
        switch (state_) {
        case State::Skip:
        case State::Done:
            return;
        case State::Name:
            takeName(part);
            return;
        case State::Head:
        case State::Seek:
            break;
        }
        const std::size_t before = field_.size();
        starts_.emplace_back(before, lineNo);
        field_.append(part);
        if (state_ == State::Head) {
            if (field_.size() < kName.size())
                return;
            if (!EqualsIgnoringCase(std::string_view(field_).substr(0, kName.size()), kName)) {
                state_ = State::Skip;
                field_.clear();
                starts_.clear();
                return;
            }
            state_ = State::Seek;
        }
        const std::size_t from = before >= kCharset.size() - 1 ? before - (kCharset.size() - 1) : 0;
        const auto at = field_.find(kCharset, from);
        if (at == std::string::npos) {
            keepLast(kCharset.size() - 1);
            return;
        }
        for (const auto &[offset, line] : starts_)
            if (offset <= at)
                line_ = line;
        state_ = State::Name;
        const std::string rest = field_.substr(at + kCharset.size());
        field_.clear();
        starts_.clear();
        takeName(rest);
    }

    // Keeps the field's last n characters and the starts of the lines they
    // lie on.
    void keepLast(std::size_t n)
    {
        if (field_.size() <= n)
            return;
        const std::size_t cut = field_.size() - n;
        field_.erase(0, cut);
        std::size_t first = 0;
        while (first + 1 < starts_.size() && starts_[first + 1].first <= cut)
            ++first;
        starts_.erase(starts_.begin(), starts_.begin() + static_cast<std::ptrdiff_t>(first));
        for (auto &start : starts_)
            start.first = start.first > cut ? start.first - cut : 0;
    }

    void takeName(std::string_view part)
    {
        std::size_t length = 0;
        while (length < part.size() && NameCharacter(part[length]))
            ++length;
        name_.append(part.substr(0, length));
        if (length < part.size())
            state_ = State::Done;
    }

    void endField()
    {
        if (state_ == State::Name) {
            state_ = State::Done;
            return;
        }
        if (state_ != State::Done)
            state_ = State::Head;
        field_.clear();
        starts_.clear();
    }

    State state_ = State::Head;
    std::string field_;                                         // what of the current field may still matter
    std::vector<std::pair<std::size_t, std::int64_t>> starts_;  // where each line's text starts in it
    std::string name_;
    std::int64_t line_ = 0;
    bool backslashEnded_ = false;
};

// The charset that the header entry's Content-Type field names, and the
// line it is on; an empty name when there is none. Only the header is read,
// as bytes, and its strings are not unescaped: in Shift_JIS, Big5 or GBK
// the second byte of a character can be 0x5C, which is no backslash there.
// What is looked for is ASCII, which those encodings keep as it is.
std::pair<std::string, std::int64_t> HeaderCharset(LineReader &lines)
{
    CharsetFinder finder;
    bool inStr = false;
    auto take = [&](std::string_view line, std::int64_t lineNo) {
        const auto open = line.find('"'), close = line.rfind('"');
        if (open != std::string_view::npos && close > open + 1)
            finder.add(line.substr(open + 1, close - open - 1), lineNo);
    };
    std::string_view line;
    for (std::int64_t lineNo = 1; !finder.done() && lines.next(line, lineNo); ++lineNo) {
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string_view::npos || line[first] == '#') {
            if (inStr)
                break;
            continue;
        }
        line.remove_prefix(first);
        if (!inStr && StartsWith(line, "msgid")) {
            // Only the header entry: an empty msgid without msgctxt.
            std::string_view id = line.substr(5);
            const auto from = id.find_first_not_of(" \t"), to = id.find_last_not_of(" \t\r");
            if (from == std::string_view::npos || id.substr(from, to - from + 1) != "\"\"")
                break;
        } else if (!inStr && StartsWith(line, "msgstr")) {
            inStr = true;
            take(line.substr(6), lineNo);
        } else if (line.front() == '"') {
            if (inStr)
                take(line, lineNo);
        } else {
            break;
        }
    }
    return finder.result();
}

// What iconv makes of the single bytes 0x5C and 0x7E in charset, where
// that is another character than the backslash and the tilde: Shift_JIS
// gives the yen sign and the overline (U+00A5, U+203E), Johab the won sign
// (U+20A9). Each pair is (that character in UTF-8, the ASCII byte). gettext
// reads a PO file's escapes on its bytes, so in these files 0x5C starts an
// escape and is a backslash where it stands for itself ("\\"), as the
// Windows code pages of these languages (Windows-31J, the Korean one) read
// it; and 0x7E is a tilde. No other byte sequence of these encodings gives
// those characters, so each one in the decoded text was such a byte.
std::vector<std::pair<std::string, char>> AsciiStandIns(const std::string &charset)
{
    std::vector<std::pair<std::string, char>> standIns;
    for (const char ascii : {'\\', '~'}) {
        const iconv_t cd = ::iconv_open("UTF-8", charset.c_str());
        if (cd == reinterpret_cast<iconv_t>(-1))
            break;
        char in[1] = {ascii};
        char out[8];
        char *from = in, *to = out;
        std::size_t fromLeft = 1, toLeft = sizeof out;
        if (::iconv(cd, &from, &fromLeft, &to, &toLeft) != static_cast<std::size_t>(-1) && fromLeft == 0) {
            const std::string made(out, sizeof out - toLeft);
            if (made != std::string(1, ascii) && !made.empty() && static_cast<unsigned char>(made[0]) >= 0x80)
                standIns.emplace_back(made, ascii);
        }
        ::iconv_close(cd);
    }
    return standIns;
}

// Replaces each stand-in (AsciiStandIns) in text by its ASCII byte, in one
// pass.
void PutBackAscii(std::string &text, const std::vector<std::pair<std::string, char>> &standIns)
{
    if (standIns.empty())
        return;
    std::size_t to = 0;
    for (std::size_t from = 0; from < text.size();) {
        bool replaced = false;
        if (static_cast<unsigned char>(text[from]) >= 0x80)
            for (const auto &[made, ascii] : standIns)
                if (text.compare(from, made.size(), made) == 0) {
                    text[to++] = ascii;
                    from += made.size();
                    replaced = true;
                    break;
                }
        if (!replaced)
            text[to++] = text[from++];
    }
    text.resize(to);
}

// The pieces of an input in another encoding, converted to UTF-8 with
// iconv as they are read. A character split between two pieces waits for
// the next. At the first byte that is not of the encoding, the text before
// it is given and then the end; error() then says where. The bytes 0x5C and
// 0x7E are a backslash and a tilde whatever the encoding makes of them
// (AsciiStandIns).
class ConvertedText : public InputText {
public:
    // advice: what follows "the file is not valid CHARSET, " in a refusal.
    ConvertedText(InputText &raw, iconv_t cd, std::string charset, std::string advice)
        : raw_(raw), cd_(cd), charset_(std::move(charset)), advice_(std::move(advice)),
          standIns_(AsciiStandIns(charset_))
    {
    }

    std::string_view next() override
    {
        while (!error_ && !done_) {
            const std::string_view piece = raw_.next();
            if (piece.empty()) {
                done_ = true;
                if (!held_.empty())  // a character cut off by the end
                    fail(held_, 0);
                return {};
            }
            std::string_view in = piece;
            if (!held_.empty()) {
                held_.append(piece);
                in = held_;
            }
            out_.resize(3 * in.size() + 16);
            char *from = const_cast<char *>(in.data());
            std::size_t fromLeft = in.size();
            char *to = out_.data();
            std::size_t toLeft = out_.size();
            while (fromLeft > 0) {
                if (::iconv(cd_, &from, &fromLeft, &to, &toLeft) != static_cast<std::size_t>(-1))
                    continue;
                if (errno == E2BIG) {
                    const std::size_t done = out_.size() - toLeft;
                    out_.resize(out_.size() + 4 * fromLeft + 16);
                    to = out_.data() + done;
                    toLeft = out_.size() - done;
                    continue;
                }
                break;
            }
            const std::size_t used = in.size() - fromLeft;
            out_.resize(out_.size() - toLeft);
            if (fromLeft > 0 && errno == EINVAL) {
                lines_ += Newlines(in.substr(0, used));
                std::string rest(in.substr(used));
                held_.swap(rest);
            } else if (fromLeft > 0) {
                fail(in, used);
            } else {
                lines_ += Newlines(in);
                held_.clear();
            }
            PutBackAscii(out_, standIns_);
            if (!out_.empty())
                return out_;
        }
        return {};
    }
    bool rewind() override { return false; }

    const std::optional<FormatError> &error() const { return error_; }

private:
    static std::int64_t Newlines(std::string_view s)
    {
        return static_cast<std::int64_t>(std::count(s.begin(), s.end(), '\n'));
    }
    void fail(std::string_view in, std::size_t at)
    {
        error_ = FormatError{1 + lines_ + Newlines(in.substr(0, at)),
                             "the file is not valid " + charset_ + ", " + advice_};
    }

    InputText &raw_;
    iconv_t cd_;
    std::string charset_;
    std::string advice_;
    std::vector<std::pair<std::string, char>> standIns_;
    std::string held_;   // bytes of a character that the next piece ends
    std::string out_;
    std::int64_t lines_ = 0;  // line feeds in the bytes converted so far
    bool done_ = false;
    std::optional<FormatError> error_;
};

}  // namespace

void WritePo(const halvorn::TranslationFile &file, const halvorn::CodePage &codePage, const TextOut &put,
             const PoSource &source)
{
    std::string out;
    auto field = [&out](std::string_view name, const std::string &value) {
        out += "\"" + std::string(name) + ": " + EscapePo(value) + "\\n\"\n";
    };
    out += "# Translation exported by qrx; read it back with \"qrx import\".\n";
    out += "msgid \"\"\n";
    out += "msgstr \"\"\n";
    field("Project-Id-Version", EscapeHeaderValue(source.name));
    field("PO-Revision-Date", PoDate(source.modified));
    field("Last-Translator", EscapeHeaderValue(codePage.toUtf8(file.Author)));
    field("Language-Team", "none");
    field("Language", LanguageValue(codePage.toUtf8(file.Language)));
    field("MIME-Version", "1.0");
    field("Content-Type", "text/plain; charset=UTF-8");
    field("Content-Transfer-Encoding", "8bit");
    field("X-QRX-Version", std::to_string(file.Version));

    std::unordered_set<std::string_view, halvorn::TextHash> seen;
    for (std::size_t i = 0; i < file.Entries.size(); ++i) {
        const auto &entry = file.Entries[i];
        if (i == 0) {
            put(out);
            out.clear();
        }
        out += "\n";
        if (!halvorn::InCatalogue(entry.English))
            out += "#. not in the catalogue\n";
        std::string english = codePage.toUtf8(entry.English);
        std::string translated = codePage.toUtf8(entry.Translated);
        const bool repeated = !seen.insert(entry.English).second;
        const std::string context = "entry " + std::to_string(i + 1);
        if (english.find(kContextSeparator) != std::string::npos ||
            translated.find(kContextSeparator) != std::string::npos) {
            out += "msgctxt \"" + context + std::string(kEscapedSuffix) + "\"\n";
            english = EscapeSeparator(english);
            translated = EscapeSeparator(translated);
        } else if (entry.English.empty() || repeated) {
            out += "msgctxt \"" + context + "\"\n";
        }
        WriteKeyword(out, "msgid", english);
        WriteKeyword(out, "msgstr", translated);
        put(out);
        out.clear();
    }
    put(out);
}

std::string WritePo(const halvorn::TranslationFile &file, const halvorn::CodePage &codePage, const PoSource &source)
{
    std::string out;
    WritePo(file, codePage, [&out](std::string_view piece) { out += piece; }, source);
    return out;
}

namespace {

// The refusal of a file meant to be UTF-8 that is not, at line.
// charsetLine: the line that names the charset, or 0.
FormatError NotUtf8(std::int64_t line, std::int64_t charsetLine)
{
    return FormatError{line, charsetLine ? "the file is not valid UTF-8, the encoding its header names (line " +
                                               std::to_string(charsetLine) +
                                               "); correct the charset there or convert the file to UTF-8"
                                         : "the file is not valid UTF-8; PO files without a charset in their header "
                                           "are read as UTF-8: name its encoding there (Content-Type: text/plain; "
                                           "charset=...) or convert it to UTF-8"};
}

// The entries of a file in UTF-8, read a line at a time. With checkUtf8,
// each line is checked before it is read, so that the first fault in the
// file is the one reported, whether of its encoding or of its form.
std::optional<FormatError> ParseUtf8Po(LineReader &lines, bool checkUtf8, std::int64_t charsetLine,
                                       InterchangeDocument *head, const EntrySink &sink)
{
    InterchangeDocument &doc = *head;
    std::int64_t entries = 0;
    bool haveHeader = false;
    bool nextFuzzy = false;
    Pending p;
    std::optional<FormatError> error;

    auto finish = [&]() -> bool {
        if (!p.started)
            return true;
        if (!p.hasId || !p.hasStr) {
            error = FormatError{p.line, p.hasId ? "the entry has no msgstr" : "the entry has no msgid"};
            return false;
        }
        if (p.hasContext && p.context.size() > kEscapedSuffix.size() &&
            p.context.compare(p.context.size() - kEscapedSuffix.size(), kEscapedSuffix.size(), kEscapedSuffix) == 0) {
            p.id = UnescapeHeaderValue(p.id);
            p.str = UnescapeHeaderValue(p.str);
        }
        if (const auto bad = FindInvalidUtf8(p.context + p.id + p.str); bad != std::string::npos) {
            error = FormatError{p.line, "an escape in the entry gives text that is not valid UTF-8"};
            return false;
        }
        if (p.id.empty() && !p.hasContext) {
            if (haveHeader) {
                error = FormatError{p.line, "a second header entry (empty msgid without msgctxt)"};
                return false;
            }
            haveHeader = true;
            error = ReadHeader(p, &doc);
            if (error)
                return false;
        } else {
            InterchangeEntry e;
            e.English = std::move(p.id);
            e.Translated = std::move(p.str);
            e.context = std::move(p.context);
            e.hasContext = p.hasContext;
            e.line = p.line;
            e.fuzzy = p.fuzzy;
            e.number = ++entries;
            sink(std::move(e));
        }
        p = Pending();
        return true;
    };
    auto start = [&](std::int64_t line) {
        p.started = true;
        p.line = line;
        p.fuzzy = nextFuzzy;
        nextFuzzy = false;
    };

    std::string_view line;
    for (std::int64_t lineNo = 1; lines.next(line, lineNo); ++lineNo) {
        if (checkUtf8 && FindInvalidUtf8(line) != std::string_view::npos)
            return NotUtf8(lineNo, charsetLine);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#') {
            // A blank line or a comment ends a complete entry.
            if (p.hasStr && !finish())
                return *error;
            if (first != std::string_view::npos && StartsWith(line.substr(first), "#,") &&
                HasFuzzyFlag(line.substr(first + 2)))
                nextFuzzy = true;
            continue;
        }
        line.remove_prefix(first);

        std::string why;
        auto fail = [&](const std::string &message) { return FormatError{lineNo, message}; };
        if (line.front() == '"') {
            if (!p.last)
                return fail("a string continues no msgctxt, msgid or msgstr");
            if (!ParseString(line, 0, p.last, &why))
                return fail(why);
            continue;
        }
        const auto keywordEnd = line.find_first_of(" \t\"");
        const std::string_view keyword = line.substr(0, keywordEnd);
        const std::size_t rest = keywordEnd == std::string_view::npos ? line.size() : keywordEnd;
        if (keyword == "msgctxt") {
            if (p.hasStr && !finish())
                return *error;
            if (p.hasContext || p.hasId)
                return fail("msgctxt in the middle of an entry");
            start(lineNo);
            p.hasContext = true;
            p.last = &p.context;
        } else if (keyword == "msgid") {
            if (p.hasStr && !finish())
                return *error;
            if (p.hasId)
                return fail("the entry above has no msgstr");
            if (!p.started)
                start(lineNo);
            p.hasId = true;
            p.last = &p.id;
        } else if (keyword == "msgstr") {
            if (!p.hasId)
                return fail("msgstr without msgid");
            if (p.hasStr)
                return fail("msgstr twice in one entry");
            p.hasStr = true;
            p.last = &p.str;
        } else if (keyword == "msgid_plural" || StartsWith(keyword, "msgstr[")) {
            return fail("plural forms are not used in translation files");
        } else {
            return fail("unknown keyword " + std::string(keyword));
        }
        if (!ParseString(line, rest, p.last, &why))
            return fail(why);
    }
    if (lines.fault())
        return lines.fault();
    if (!finish())
        return *error;
    return std::nullopt;
}

bool IsUtf8Name(const std::string &charset)
{
    return EqualsIgnoringCase(charset, "UTF-8") || EqualsIgnoringCase(charset, "UTF8") ||
           EqualsIgnoringCase(charset, "CHARSET");
}

// A name of UTF-16 or UTF-32 (with or without the byte order), or of UCS-2
// or UCS-4.
bool IsWideName(std::string_view charset)
{
    for (std::string_view wide : {"UTF-16", "UTF16", "UTF-32", "UTF32", "UCS-2", "UCS2", "UCS-4", "UCS4"})
        if (charset.size() >= wide.size() && EqualsIgnoringCase(charset.substr(0, wide.size()), wide))
            return true;
    return false;
}

// UTF-16 or UTF-32 as the first bytes of a PO file show it, named as iconv
// knows it: by a byte order mark (which iconv then reads and drops), or by
// the zero bytes of an ASCII character ("#" or "m" of msgid) in either
// order. Empty for any other encoding.
std::string WideEncoding(std::string_view start)
{
    auto is = [&](std::string_view bytes) { return start.substr(0, bytes.size()) == bytes; };
    if (is(std::string_view("\x00\x00\xFE\xFF", 4)) || is(std::string_view("\xFF\xFE\x00\x00", 4)))
        return "UTF-32";
    if (is("\xFE\xFF") || is("\xFF\xFE"))
        return "UTF-16";
    if (start.size() < 4)
        return {};
    const auto zero = [&](std::size_t i) { return start[i] == '\0'; };
    if (!zero(0) && zero(1) && zero(2) && zero(3))
        return "UTF-32LE";
    if (zero(0) && zero(1) && zero(2) && !zero(3))
        return "UTF-32BE";
    if (!zero(0) && zero(1) && !zero(2) && zero(3))
        return "UTF-16LE";
    if (zero(0) && !zero(1) && zero(2) && !zero(3))
        return "UTF-16BE";
    return {};
}

// The entries of a file in another encoding than UTF-8, converted as they
// are read. advice follows "the file is not valid CHARSET, " where a byte
// is not of it.
std::optional<FormatError> ScanConverted(InputText &in, const std::string &charset, std::int64_t line,
                                         const std::string &advice, InterchangeDocument *head, const EntrySink &sink)
{
    const iconv_t cd = ::iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return FormatError{line, "the header names the encoding " + charset +
                                     ", which this system cannot convert; convert the file to UTF-8 "
                                     "(for example with msgconv -t UTF-8) or name its encoding as iconv knows it"};
    ConvertedText utf8(in, cd, charset, advice);
    LineReader lines(utf8);
    auto error = ParseUtf8Po(lines, false, 0, head, sink);
    ::iconv_close(cd);
    // A fault of the form found before the conversion stopped comes first;
    // once the reading has reached the byte it could not convert, that byte
    // is the fault.
    if (utf8.error() && (!error || lines.exhausted()))
        return utf8.error();
    return error;
}

}  // namespace

std::optional<FormatError> ScanPo(InputText &in, InterchangeDocument *head, const EntrySink &sink)
{
    std::string start;  // the first four bytes, whatever pieces they come in
    while (start.size() < 4) {
        const std::string_view piece = in.next();
        if (piece.empty())
            break;
        start.append(piece.substr(0, 4 - start.size()));
    }
    if (!in.rewind())
        return std::nullopt;  // the input's owner reports the failure
    // UTF-16 and UTF-32 keep no ASCII byte as it is: their first bytes say
    // which it is, and the header, which could not be read as bytes, is
    // not asked.
    if (const std::string wide = WideEncoding(start); !wide.empty())
        return ScanConverted(in, wide, 0, "the encoding its first bytes show; convert the file to UTF-8", head,
                             sink);

    // The header says the encoding; it is read first, as bytes, and only
    // as far as it goes.
    std::pair<std::string, std::int64_t> named;
    {
        LineReader header(in);
        named = HeaderCharset(header);
    }
    if (!in.rewind())
        return std::nullopt;
    const bool byteOrderMark = start.compare(0, 3, "\xEF\xBB\xBF") == 0;
    auto [charset, line] = std::move(named);
    if (!byteOrderMark && IsWideName(charset))
        return FormatError{line, "the header names the encoding " + charset +
                                     ", but the file is not in it: a file in UTF-16 or UTF-32 starts with a byte "
                                     "order mark or with the zero bytes of its first characters; correct the "
                                     "charset in the header"};
    // A byte order mark says UTF-8 whatever the header says.
    if (charset.empty() || IsUtf8Name(charset) || byteOrderMark) {
        LineReader lines(in);
        return ParseUtf8Po(lines, true, charset.empty() || EqualsIgnoringCase(charset, "CHARSET") ? 0 : line, head,
                           sink);
    }
    return ScanConverted(in, charset, line,
                         "the encoding its header names; correct the charset in the header or convert the file to "
                         "UTF-8",
                         head, sink);
}

std::variant<InterchangeDocument, FormatError> ReadPo(const std::string &text)
{
    return ReadWhole(text, [](InputText &in, InterchangeDocument *head, const EntrySink &sink) {
        return ScanPo(in, head, sink);
    });
}

std::string EscapePoHeaderValue(std::string_view utf8)
{
    return EscapeHeaderValue(utf8);
}

std::optional<FormatError> ReadPoHeaderFields(std::string_view fields, std::int64_t line, InterchangeDocument *doc)
{
    Pending header;
    header.str = fields;
    header.line = line;
    return ReadHeader(header, doc);
}

}  // namespace qrx
