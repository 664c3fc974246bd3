// Reading and writing XLIFF 1.2 files (see XliffFormat.h).

#include "XliffFormat.h"

#include "PoFormat.h"
#include "TextHash.h"
#include "TextHelpers.h"
#include "TextView.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qrx {

namespace {

constexpr std::string_view kHeaderRestype = "x-gettext-domain-header";
constexpr std::string_view kControlType = "x-qrx-control";

// ---- writing ----

bool XmlAllows(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

enum class XmlPlace { Content, Attribute };

// The text escaped for its place.
// As element content: markup characters as entities, a carriage return as
// a reference, and each character XML cannot carry as a control
// placeholder.
// As an attribute value, for names and language tags: markup characters and
// white space other than the space as references besides, so that no
// reader changes them; characters XML cannot carry become "?".
void AppendXml(std::string &out, std::string_view utf8, XmlPlace place)
{
    const bool attribute = place == XmlPlace::Attribute;
    int placeholders = 0;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t c = halvorn::NextUtf8(utf8, pos);
        const char *reference = nullptr;
        switch (c) {
        case '&': reference = "&amp;"; break;
        case '<': reference = "&lt;"; break;
        case '>': reference = "&gt;"; break;
        case '\r': reference = "&#13;"; break;
        case '"': reference = attribute ? "&quot;" : nullptr; break;
        case '\t': reference = attribute ? "&#9;" : nullptr; break;
        case '\n': reference = attribute ? "&#10;" : nullptr; break;
        default: break;
        }
        if (reference) {
            out += reference;
        } else if (XmlAllows(c)) {
            halvorn::AppendUtf8(out, c);
        } else if (attribute) {
            out += '?';
        } else {
            char ph[96];
            std::snprintf(ph, sizeof ph, "<ph id=\"%d\" ctype=\"%s\">&amp;#x%x;</ph>", ++placeholders,
                          kControlType.data(), static_cast<unsigned>(c));
            out += ph;
        }
    }
}

void AppendContent(std::string &out, std::string_view utf8)
{
    AppendXml(out, utf8, XmlPlace::Content);
}

std::string Attribute(std::string_view utf8)
{
    std::string out;
    AppendXml(out, utf8, XmlPlace::Attribute);
    return out;
}

// A header value: the PO header's escapes, and "\x20" for the spaces at
// either end, which converters trim from header values.
std::string HeaderValue(std::string_view utf8)
{
    const std::string escaped = EscapePoHeaderValue(utf8);
    const auto first = escaped.find_first_not_of(' ');
    if (first == std::string::npos) {
        std::string out;
        for (std::size_t i = 0; i < escaped.size(); ++i)
            out += "\\x20";
        return out;
    }
    const auto last = escaped.find_last_not_of(' ');
    std::string out;
    for (std::size_t i = 0; i < first; ++i)
        out += "\\x20";
    out.append(escaped, first, last + 1 - first);
    for (std::size_t i = last + 1; i < escaped.size(); ++i)
        out += "\\x20";
    return out;
}

// ---- reading ----

std::string Utf8(QStringView text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The most attributes one element may have, and the most namespace
// declarations that may be open at once. XLIFF files use a handful of each;
// the XML reader compares each attribute of an element with every other
// one, and looks each prefixed name up among the open declarations in turn.
constexpr std::size_t kMaxAttributes = 256;
constexpr std::size_t kMaxOpenNamespaces = 256;
// The deepest elements may be nested. XLIFF files nest a dozen deep, some
// inline markup included; the reader keeps its own records of every open
// element, many times the size of its tag.
constexpr std::size_t kMaxDepth = 1024;

bool IsXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Follows the markup of a text a byte at a time, for two things.
//
// Before the XML reader sees the text: what the reader would take unbounded
// time or memory on. A document type declaration (the reader works through
// its declarations, and expands the entities they define, before it reports
// one), an element with more than kMaxAttributes attributes, more than
// kMaxOpenNamespaces namespace declarations open at once, elements nested
// more than kMaxDepth deep. Comments, CDATA sections and processing
// instructions are stepped over; an unfinished one ends the look, and the
// reader reports it.
//
// While the reader reads it: where a long run of text inside an element
// may be cut by an empty comment, which the reader gives back as a comment
// between two pieces of the same text. The reader gathers each run of text
// whole, in UTF-16, before it gives it: without the cuts, one text of
// hundreds of megabytes would be held two to three times over in it.
class MarkupWatch {
public:
    // Takes the next byte of the text.
    void take(char c)
    {
        if (c == '\n')
            ++line_;
        step(c);
    }
    // At the end of the text.
    void finish()
    {
        if (state_ == State::Open && head_.size() > 1) {
            const std::string rest = head_.substr(1);
            startTag();
            for (char c : rest)
                step(c);
        }
        if (state_ == State::StartTag)
            endStartTag(0);
    }
    // The first limit passed, if any.
    const std::optional<FormatError> &fault() const { return fault_; }
    // The line the next byte is on.
    std::int64_t line() const { return line_; }

    // Whether the text may be cut before the byte next: far enough into a
    // run of text inside an element, after a whole character, not in a
    // reference and not where a carriage return and line feed, or "]]>",
    // would be parted.
    bool mayCutBefore(char next) const
    {
        return state_ == State::Text && run_ >= kRun && !declared_.empty() && !inReference_ && last_ != '&' &&
               last_ != ']' && last_ != '\r' && (static_cast<unsigned char>(next) & 0xC0) != 0x80;
    }
    // The text was cut before the next byte.
    void cut() { run_ = 0; }

    static constexpr std::string_view kCut = "<!---->";

private:
    enum class State { Text, Open, Construct, StartTag, EndTag };
    static constexpr std::size_t kRun = std::size_t(1) << 16;

    void step(char c)
    {
        switch (state_) {
        case State::Text:
            if (c == '<') {
                open();
                return;
            }
            ++run_;
            inReference_ = c == '&' || (inReference_ && c != ';');
            last_ = c;
            return;
        case State::Open: return openStep(c);
        case State::Construct:
            if (window_.size() + 1 >= close_.size() && (window_ + c).ends_with(close_)) {
                text();
                return;
            }
            window_ += c;
            if (window_.size() >= close_.size())
                window_.erase(0, window_.size() + 1 - close_.size());
            return;
        case State::StartTag: return startTagStep(c);
        case State::EndTag:
            if (c == '<')
                open();
            else if (c == '>')
                text();
            return;
        }
    }

    void text()
    {
        state_ = State::Text;
        run_ = 0;
        inReference_ = false;
        last_ = '>';
    }

    void open()
    {
        state_ = State::Open;
        head_ = "<";
        markLine_ = line_;
    }

    // What a "<" opens, as its first bytes show.
    void openStep(char c)
    {
        head_ += c;
        struct Construct {
            std::string_view opening, closing;
        };
        for (const Construct k : {Construct{"<!--", "-->"}, Construct{"<![CDATA[", "]]>"}, Construct{"<?", "?>"}})
            if (head_ == k.opening) {
                // The closing is looked for from the third byte on.
                state_ = State::Construct;
                close_ = k.closing;
                window_ = head_.substr(2);
                if (window_.size() >= close_.size())
                    window_.erase(0, window_.size() + 1 - close_.size());
                return;
            }
        if (head_ == "<!DOCTYPE") {
            failAt(markLine_, "a document type declaration (<!DOCTYPE); XLIFF files need none, "
                              "and the entities it may define are not expanded here");
            state_ = State::Text;
            return;
        }
        if (head_ == "</") {
            if (!declared_.empty()) {
                open_ -= declared_.back();
                declared_.pop_back();
            }
            state_ = State::EndTag;
            return;
        }
        for (std::string_view longer : {"<!--", "<![CDATA[", "<!DOCTYPE"})
            if (longer.starts_with(head_))
                return;
        const std::string rest = head_.substr(1);
        startTag();
        for (char b : rest)
            step(b);
    }

    void startTag()
    {
        state_ = State::StartTag;
        attributes_ = declarations_ = 0;
        quote_ = 0;
        word_.clear();
        previous_ = '<';
    }

    // A start tag: "=" outside quoted values ends an attribute's name.
    void startTagStep(char c)
    {
        if (quote_) {
            quote_ = c == quote_ ? 0 : quote_;
        } else if (c == '"' || c == '\'') {
            quote_ = c;
        } else if (c == '>' || c == '<') {
            endStartTag(c);
            if (c == '<')
                open();
            else
                text();
            return;
        } else if (c == '=') {
            ++attributes_;
            if (word_ == "xmlns")
                ++declarations_;
        } else if (!IsXmlSpace(c) && IsXmlSpace(previous_)) {
            word_.clear();
        }
        // The first bytes of the word, whatever follows it.
        if (word_.size() < 5)
            word_ += c;
        previous_ = c;
    }

    // end: the byte that ended the tag, 0 for the end of the text.
    void endStartTag(char end)
    {
        if (attributes_ > kMaxAttributes)
            failAt(markLine_, "an element with more than " + std::to_string(kMaxAttributes) + " attributes");
        if (end == '>' && previous_ != '/') {
            declared_.push_back(declarations_);
            if (declared_.size() > kMaxDepth)
                failAt(markLine_, "elements nested more than " + std::to_string(kMaxDepth) + " deep");
            open_ += declarations_;
            if (open_ > kMaxOpenNamespaces)
                failAt(markLine_, "more than " + std::to_string(kMaxOpenNamespaces) +
                                      " namespace declarations in force at once");
        }
        state_ = State::Text;
    }

    void failAt(std::int64_t line, const std::string &why)
    {
        if (!fault_)
            fault_ = FormatError{line, why};
    }

    State state_ = State::Text;
    std::int64_t line_ = 1;
    std::int64_t markLine_ = 0;    // the line of the last "<"
    std::string head_;             // the first bytes of what a "<" opens
    std::string_view close_;       // what ends the comment, CDATA section or instruction
    std::string window_;           // its last bytes, fewer than the closing has
    std::size_t attributes_ = 0, declarations_ = 0;
    char quote_ = 0;
    char previous_ = 0;            // the byte before, in a start tag
    std::string word_;             // the first bytes of the start tag's last word
    std::vector<std::size_t> declared_;  // the namespace declarations of each open element
    std::size_t open_ = 0;               // their sum
    std::size_t run_ = 0;          // bytes of text since the last markup or cut
    bool inReference_ = false;     // in "&...;"
    char last_ = 0;                // the last byte of text
    std::optional<FormatError> fault_;
};

// The text of an input for the XML reader, read a piece at a time, with
// long runs of text cut (see MarkupWatch).
class XmlFeed : public QIODevice {
public:
    explicit XmlFeed(InputText &in) : in_(in) { QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        qint64 n = 0;
        while (n < maxSize) {
            if (cutLeft_ > 0) {
                data[n++] = MarkupWatch::kCut[MarkupWatch::kCut.size() - cutLeft_--];
                continue;
            }
            if (pos_ == piece_.size()) {
                if (ended_)
                    break;
                piece_ = in_.next();
                pos_ = 0;
                ended_ = piece_.empty();
                continue;
            }
            const char c = piece_[pos_];
            if (watch_.mayCutBefore(c)) {
                watch_.cut();
                cutLeft_ = MarkupWatch::kCut.size();
                continue;
            }
            watch_.take(c);
            data[n++] = c;
            ++pos_;
        }
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    InputText &in_;
    std::string_view piece_;
    std::size_t pos_ = 0;
    bool ended_ = false;
    std::size_t cutLeft_ = 0;  // bytes of a cut still to give
    MarkupWatch watch_;
};

// Appends UTF-16 text as UTF-8. A long text comes in many pieces: its string
// grows by a quarter at a time, not twice over, so that it never holds much
// more room than text.
void AppendText(std::string &out, QStringView text)
{
    const QByteArray bytes = text.toUtf8();
    const auto size = static_cast<std::size_t>(bytes.size());
    if (out.size() + size > out.capacity()) {
        std::string bigger;
        bigger.reserve(std::max(out.size() + size, out.capacity() + out.capacity() / 4));
        bigger.append(out);
        out.swap(bigger);
    }
    out.append(bytes.constData(), size);
}

// The character that a control placeholder's content "&#xH;" names.
std::optional<char32_t> ControlCharacter(const std::string &content)
{
    if (content.size() < 5 || content.size() > 11 || !StartsWith(content, "&#x") || content.back() != ';')
        return std::nullopt;
    char32_t c = 0;
    for (std::size_t i = 3; i + 1 < content.size(); ++i) {
        const int digit = HexDigitValue(content[i]);
        if (digit < 0)
            return std::nullopt;
        c = c * 16 + static_cast<char32_t>(digit);
    }
    // Only what XML cannot carry itself; anything else is written plainly.
    if (XmlAllows(c) || c > 0x10FFFF)
        return std::nullopt;
    return c;
}

bool FuzzyState(std::string_view state, bool hasText)
{
    for (std::string_view review : {"needs-review-translation", "needs-review-adaptation", "needs-review-l10n",
                                    "needs-adaptation", "needs-l10n"})
        if (state == review)
            return true;
    return hasText && (state == "needs-translation" || state == "new");
}

// Where the reader is: each open element it looks into.
enum class Kind { Xliff, File, Body, Group, Unit, Source, Target, Inline, Control, Location, LocationPart };

struct Unit {
    std::int64_t line = 0;
    bool header = false;
    bool hasSource = false;
    bool hasTarget = false;
    bool hasLocation = false;
    std::string source, target, state;
    std::string location;  // the contexts of its "po-reference" group: "TYPE=TEXT\n" each
};

class Scanner {
public:
    Scanner(InputText &in, InterchangeDocument *head, const EntrySink &sink) : feed_(in), doc_(*head), sink_(sink) {}

    std::optional<FormatError> run();

private:
    std::optional<FormatError> startElement();
    std::optional<FormatError> endElement();
    std::optional<FormatError> endUnit();
    FormatError fail(const std::string &message) const { return FormatError{line(), message}; }
    std::int64_t line() const { return static_cast<std::int64_t>(reader_.lineNumber()); }
    std::string attribute(const char *name) const { return Utf8(reader_.attributes().value(QLatin1String(name))); }
    std::string *textTarget() { return inTarget_ ? &unit_.target : &unit_.source; }

    XmlFeed feed_;
    InterchangeDocument &doc_;
    const EntrySink &sink_;
    QXmlStreamReader reader_;
    std::vector<Kind> open_;
    Unit unit_;
    bool inTarget_ = false;
    std::string control_;  // the content of an open control placeholder
    bool haveHeader_ = false;
    std::int64_t entries_ = 0;
};

std::optional<FormatError> Scanner::run()
{
    reader_.setDevice(&feed_);
    reader_.setNamespaceProcessing(true);

    bool haveRoot = false;
    while (!reader_.atEnd()) {
        switch (reader_.readNext()) {
        case QXmlStreamReader::StartDocument: {
            const QStringView encoding = reader_.documentEncoding();
            if (!encoding.isEmpty() && encoding.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0)
                return fail("the file says it is in " + Utf8(encoding) + "; only UTF-8 XLIFF files are read");
            break;
        }
        case QXmlStreamReader::DTD:
            return fail("a document type declaration (<!DOCTYPE); XLIFF files need none");
        case QXmlStreamReader::EntityReference:
            return fail("a reference to the entity " + Utf8(reader_.name()) + ", which is not defined");
        case QXmlStreamReader::StartElement:
            if (!haveRoot) {
                haveRoot = true;
                if (reader_.name() != QLatin1String("xliff"))
                    return fail("the root element is " + Utf8(reader_.name()) + ", not xliff");
                const std::string version = attribute("version");
                if (!version.empty() && version[0] != '1')
                    return fail("XLIFF version " + version + "; only XLIFF 1.x files (1.2, as qrx writes them) are read");
                open_.push_back(Kind::Xliff);
                break;
            }
            if (auto error = startElement())
                return error;
            break;
        case QXmlStreamReader::EndElement:
            if (auto error = endElement())
                return error;
            break;
        case QXmlStreamReader::Characters:
            if (open_.empty())
                break;
            switch (open_.back()) {
            case Kind::Source:
            case Kind::Target:
            case Kind::Inline: AppendText(*textTarget(), reader_.text()); break;
            case Kind::Control: AppendText(control_, reader_.text()); break;
            case Kind::LocationPart: AppendText(unit_.location, reader_.text()); break;
            default: break;
            }
            break;
        default:
            break;
        }
    }
    if (reader_.hasError()) {
        std::string why = Utf8(reader_.errorString());
        if (!why.empty() && why.back() == '.')
            why.pop_back();
        return fail("the file is not well-formed XML: " + why);
    }
    if (!haveRoot)
        return FormatError{0, "the file has no xliff element"};
    return std::nullopt;
}

std::optional<FormatError> Scanner::startElement()
{
    const QStringView name = reader_.name();
    auto is = [&name](const char *n) { return name == QLatin1String(n); };
    std::optional<Kind> next;
    switch (open_.back()) {
    case Kind::Xliff:
        if (is("file"))
            next = Kind::File;
        break;
    case Kind::File:
        if (is("body"))
            next = Kind::Body;
        break;
    case Kind::Body:
    case Kind::Group:
        if (is("group")) {
            if (attribute("restype") == "x-gettext-plurals")
                return fail("plural forms are not used in translation files");
            next = Kind::Group;
        } else if (is("trans-unit")) {
            unit_ = Unit();
            unit_.line = line();
            unit_.header = attribute("restype") == kHeaderRestype;
            next = Kind::Unit;
        }
        break;
    case Kind::Unit:
        if (is("source")) {
            if (unit_.hasSource)
                return fail("a second source in one trans-unit");
            unit_.hasSource = true;
            inTarget_ = false;
            next = Kind::Source;
        } else if (is("target")) {
            if (unit_.hasTarget)
                return fail("a second target in one trans-unit");
            unit_.hasTarget = true;
            unit_.state = attribute("state");
            inTarget_ = true;
            next = Kind::Target;
        } else if (is("context-group") && attribute("name") == "po-reference") {
            // Where the entry comes from: what tells it from another of
            // the same English text.
            unit_.hasLocation = true;
            next = Kind::Location;
        }
        break;
    case Kind::Location:
        if (is("context")) {
            unit_.location += attribute("context-type") + "=";
            next = Kind::LocationPart;
        }
        break;
    case Kind::LocationPart:
        break;
    case Kind::Source:
    case Kind::Target:
    case Kind::Inline:
        if (is("ph") && attribute("ctype") == kControlType) {
            control_.clear();
            next = Kind::Control;
        } else {
            next = Kind::Inline;
        }
        break;
    case Kind::Control:
        return fail("an element inside a control placeholder, which holds only \"&#xH;\"");
    }
    if (!next) {
        // Anything else (notes, contexts, alternatives, the file header)
        // says nothing that the translation file holds.
        reader_.skipCurrentElement();
        return std::nullopt;
    }
    open_.push_back(*next);
    return std::nullopt;
}

std::optional<FormatError> Scanner::endElement()
{
    const Kind closed = open_.back();
    open_.pop_back();
    if (closed == Kind::Control) {
        const auto c = ControlCharacter(control_);
        if (!c)
            return fail("a control placeholder must hold \"&#xH;\" for a character XML cannot carry, not \"" +
                        control_ + "\"");
        halvorn::AppendUtf8(*textTarget(), *c);
    } else if (closed == Kind::LocationPart) {
        unit_.location += '\n';
    } else if (closed == Kind::Unit) {
        return endUnit();
    }
    return std::nullopt;
}

std::optional<FormatError> Scanner::endUnit()
{
    if (unit_.header) {
        if (haveHeader_)
            return FormatError{unit_.line, "a second header unit (restype " + std::string(kHeaderRestype) + ")"};
        haveHeader_ = true;
        return ReadPoHeaderFields(unit_.target.empty() ? unit_.source : unit_.target, unit_.line, &doc_);
    }
    if (!unit_.hasSource)
        return FormatError{unit_.line, "the trans-unit has no source"};
    InterchangeEntry e;
    e.fuzzy = FuzzyState(unit_.state, !unit_.target.empty());
    e.English = std::move(unit_.source);
    e.Translated = std::move(unit_.target);
    e.context = std::move(unit_.location);
    e.hasContext = unit_.hasLocation;
    e.line = unit_.line;
    e.number = ++entries_;
    sink_(std::move(e));
    unit_ = Unit();
    return std::nullopt;
}

}  // namespace

void WriteXliff(const halvorn::TranslationFile &file, const halvorn::CodePage &codePage, const XliffOptions &options,
                const TextOut &put)
{
    std::string out;
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<!-- Translation exported by qrx; read it back with \"qrx import\". -->\n";
    out += "<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">\n";
    std::string fileStart = "  <file original=\"" + Attribute(options.original) + "\" source-language=\"en\"";
    if (!options.targetLanguage.empty())
        fileStart += " target-language=\"" + Attribute(options.targetLanguage) + "\"";
    fileStart += " datatype=\"plaintext\">\n";
    fileStart += "    <body>\n";
    static constexpr std::string_view kFileEnd = "    </body>\n  </file>\n";
    out += fileStart;

    std::string fields;
    // "und" reads as no language (as PO files write an empty one): that
    // language itself is escaped.
    const std::string language = codePage.toUtf8(file.Language);
    fields += "Language: " + (language == "und" ? std::string("\\x75nd") : HeaderValue(language)) + "\n";
    fields += "Last-Translator: " + HeaderValue(codePage.toUtf8(file.Author)) + "\n";
    fields += "X-QRX-Version: " + std::to_string(file.Version) + "\n";
    std::string content;
    AppendContent(content, fields);
    out += "      <trans-unit id=\"header\" restype=\"" + std::string(kHeaderRestype) +
           "\" translate=\"no\" approved=\"yes\" xml:space=\"preserve\">\n";
    out += "        <source>" + content + "</source>\n";
    out += "        <target state=\"final\">" + content + "</target>\n";
    out += "      </trans-unit>\n";
    put(out);

    std::unordered_set<std::string_view, halvorn::TextHash> seen;
    // A context-group's name is unique within its <file>, and PO tools find
    // an entry's place only under the name "po-reference": an entry that
    // needs one when its <file> has one already starts the next <file>.
    bool referenced = false;
    for (std::size_t i = 0; i < file.Entries.size(); ++i) {
        const auto &entry = file.Entries[i];
        const std::string number = std::to_string(i + 1);
        const bool translated = !entry.Translated.empty();
        const bool reference = entry.English.empty() || !seen.insert(entry.English).second;
        out.clear();
        if (reference && std::exchange(referenced, true))
            out += std::string(kFileEnd) + fileStart;
        out += "      <trans-unit id=\"" + number + "\"" + (translated ? " approved=\"yes\"" : "") +
               " xml:space=\"preserve\">\n";
        out += "        <source>";
        AppendContent(out, codePage.toUtf8(entry.English));
        out += "</source>\n";
        out += translated ? "        <target state=\"translated\">" : "        <target state=\"needs-translation\">";
        AppendContent(out, codePage.toUtf8(entry.Translated));
        out += "</target>\n";
        if (reference)
            out += "        <context-group name=\"po-reference\" purpose=\"location\"><context "
                   "context-type=\"sourcefile\">entry</context><context context-type=\"linenumber\">" +
                   number + "</context></context-group>\n";
        out += "      </trans-unit>\n";
        put(out);
    }
    put(std::string(kFileEnd) + "</xliff>\n");
}

std::string WriteXliff(const halvorn::TranslationFile &file, const halvorn::CodePage &codePage,
                       const XliffOptions &options)
{
    std::string out;
    WriteXliff(file, codePage, options, [&out](std::string_view piece) { out += piece; });
    return out;
}

bool IsLanguageTag(std::string_view tag)
{
    std::size_t part = 0;  // the length of the part so far
    bool first = true;
    for (char c : tag) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (c == '-' || c == '_') {
            if (part == 0)
                return false;
            part = 0;
            first = false;
        } else if ((letter || (digit && !first)) && part < 8) {
            ++part;
        } else {
            return false;
        }
    }
    return part > 0;
}

std::optional<FormatError> ScanXliff(InputText &in, InterchangeDocument *head, const EntrySink &sink)
{
    // What comes before the XML reader: the whole input is valid UTF-8,
    // holds no 0 byte, and keeps within the limits of its markup; the first
    // fault of each kind, in that order. The first 0 byte ends the reading
    // there: what comes after it is never read.
    {
        Utf8Watch utf8;
        MarkupWatch markup;
        std::int64_t zeroLine = 0;
        for (std::string_view piece = in.next(); zeroLine == 0; piece = in.next()) {
            piece = piece.substr(0, ThroughFirstZero(piece));
            if (!utf8.feed(piece) || piece.empty())
                break;
            for (const char c : piece) {
                if (c == '\0') {
                    zeroLine = markup.line();
                    break;
                }
                markup.take(c);
            }
        }
        markup.finish();
        if (utf8.failed())
            return FormatError{utf8.badLine(), "the file is not valid UTF-8"};
        if (zeroLine)
            return FormatError{zeroLine, "a 0 byte, which XML does not allow"};
        if (markup.fault())
            return markup.fault();
    }
    if (!in.rewind())
        return std::nullopt;  // the input's owner reports the failure
    return Scanner(in, head, sink).run();
}

std::variant<InterchangeDocument, FormatError> ReadXliff(const std::string &text)
{
    return ReadWhole(text, [](InputText &in, InterchangeDocument *head, const EntrySink &sink) {
        return ScanXliff(in, head, sink);
    });
}

}  // namespace qrx
