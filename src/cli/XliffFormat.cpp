#include "XliffFormat.h"

#include "PoFormat.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include <cstdio>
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

// The text as element content: markup characters as entities, a carriage
// return as a reference, and each character XML cannot carry as a control
// placeholder.
void AppendContent(std::string &out, std::string_view utf8)
{
    int placeholders = 0;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t c = halvorn::NextUtf8(utf8, pos);
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\r': out += "&#13;"; break;
        default:
            if (XmlAllows(c)) {
                halvorn::AppendUtf8(out, c);
            } else {
                char ph[96];
                std::snprintf(ph, sizeof ph, "<ph id=\"%d\" ctype=\"%s\">&amp;#x%x;</ph>", ++placeholders,
                              kControlType.data(), static_cast<unsigned>(c));
                out += ph;
            }
        }
    }
}

// An attribute value, for names and language tags: markup characters and
// white space other than the space as references, so that no reader
// changes them; characters XML cannot carry become "?".
std::string Attribute(std::string_view utf8)
{
    std::string out;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t c = halvorn::NextUtf8(utf8, pos);
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default:
            if (XmlAllows(c))
                halvorn::AppendUtf8(out, c);
            else
                out += '?';
        }
    }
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

bool StartsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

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

// Looks over the markup, before the XML reader sees it, for what the reader
// would take unbounded time or memory on: a document type declaration (the reader
// works through its declarations, and expands the entities they define,
// before it reports one), an element with more than kMaxAttributes
// attributes, more than kMaxOpenNamespaces namespace declarations open at
// once, elements nested more than kMaxDepth deep. Comments, CDATA sections and processing instructions are stepped
// over; an unfinished one ends the look, and the reader reports it. This
// reads nothing from the file: the XML reader does.
std::optional<std::pair<std::size_t, std::string>> FindMarkupBeyondLimits(std::string_view text)
{
    std::vector<std::size_t> declared;  // the namespace declarations of each open element
    std::size_t open = 0;               // their sum
    for (std::size_t pos = text.find('<'); pos != std::string_view::npos; pos = text.find('<', pos)) {
        const std::string_view rest = text.substr(pos);
        std::string_view close;
        if (StartsWith(rest, "<!--"))
            close = "-->";
        else if (StartsWith(rest, "<![CDATA["))
            close = "]]>";
        else if (StartsWith(rest, "<?"))
            close = "?>";
        if (!close.empty()) {
            const std::size_t end = text.find(close, pos + 2);
            if (end == std::string_view::npos)
                return std::nullopt;
            pos = end + close.size();
            continue;
        }
        if (StartsWith(rest, "<!DOCTYPE"))
            return std::pair{pos, std::string("a document type declaration (<!DOCTYPE); XLIFF files need none, "
                                              "and the entities it may define are not expanded here")};
        if (StartsWith(rest, "</")) {
            if (!declared.empty()) {
                open -= declared.back();
                declared.pop_back();
            }
            ++pos;
            continue;
        }
        // A start tag: "=" outside quoted values ends an attribute's name.
        std::size_t attributes = 0, declarations = 0, word = pos + 1;
        char quote = 0;
        std::size_t i = pos + 1;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            if (quote) {
                quote = c == quote ? 0 : quote;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>' || c == '<') {
                break;
            } else if (c == '=') {
                ++attributes;
                if (StartsWith(text.substr(word), "xmlns"))
                    ++declarations;
            } else if (!IsXmlSpace(c) && IsXmlSpace(text[i - 1])) {
                word = i;
            }
        }
        if (attributes > kMaxAttributes)
            return std::pair{pos, "an element with more than " + std::to_string(kMaxAttributes) + " attributes"};
        if (i < text.size() && text[i] == '>' && text[i - 1] != '/') {
            declared.push_back(declarations);
            if (declared.size() > kMaxDepth)
                return std::pair{pos, "elements nested more than " + std::to_string(kMaxDepth) + " deep"};
            open += declarations;
            if (open > kMaxOpenNamespaces)
                return std::pair{pos, "more than " + std::to_string(kMaxOpenNamespaces) +
                                          " namespace declarations in force at once"};
        }
        pos = i;
    }
    return std::nullopt;
}

// The character that a control placeholder's content "&#xH;" names.
std::optional<char32_t> ControlCharacter(const std::string &content)
{
    if (content.size() < 5 || content.size() > 11 || !StartsWith(content, "&#x") || content.back() != ';')
        return std::nullopt;
    char32_t c = 0;
    for (std::size_t i = 3; i + 1 < content.size(); ++i) {
        const char h = content[i];
        int digit = -1;
        if (h >= '0' && h <= '9')
            digit = h - '0';
        else if (h >= 'a' && h <= 'f')
            digit = h - 'a' + 10;
        else if (h >= 'A' && h <= 'F')
            digit = h - 'A' + 10;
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
enum class Kind { Xliff, File, Body, Group, Unit, Source, Target, Inline, Control };

struct Unit {
    std::int64_t line = 0;
    bool header = false;
    bool hasSource = false;
    bool hasTarget = false;
    std::string source, target, state;
};

class Scanner {
public:
    Scanner(const std::string &text, InterchangeDocument *head, const EntrySink &sink)
        : text_(text), doc_(*head), sink_(sink)
    {
    }

    std::optional<FormatError> run();

private:
    std::optional<FormatError> startElement();
    std::optional<FormatError> endElement();
    std::optional<FormatError> endUnit();
    FormatError fail(const std::string &message) const { return FormatError{line(), message}; }
    std::int64_t line() const { return static_cast<std::int64_t>(reader_.lineNumber()); }
    std::string attribute(const char *name) const { return Utf8(reader_.attributes().value(QLatin1String(name))); }
    std::string *textTarget() { return inTarget_ ? &unit_.target : &unit_.source; }

    const std::string &text_;
    InterchangeDocument &doc_;
    const EntrySink &sink_;
    QBuffer buffer_;  // the text, read in place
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
    if (const auto bad = FindInvalidUtf8(text_); bad != std::string::npos)
        return FormatError{LineAt(text_, bad), "the file is not valid UTF-8"};
    if (const auto nul = text_.find('\0'); nul != std::string::npos)
        return FormatError{LineAt(text_, nul), "a 0 byte, which XML does not allow"};
    if (const auto beyond = FindMarkupBeyondLimits(text_))
        return FormatError{LineAt(text_, beyond->first), beyond->second};

    // The reader takes the text a block at a time from the buffer, which
    // reads the string in place: the file is never held twice.
    buffer_.setData(QByteArray::fromRawData(text_.data(), static_cast<qsizetype>(text_.size())));
    buffer_.open(QIODevice::ReadOnly);
    reader_.setDevice(&buffer_);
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
            case Kind::Inline: *textTarget() += Utf8(reader_.text()); break;
            case Kind::Control: control_ += Utf8(reader_.text()); break;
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
        }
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
    out += "  <file original=\"" + Attribute(options.original) + "\" source-language=\"en\"";
    if (!options.targetLanguage.empty())
        out += " target-language=\"" + Attribute(options.targetLanguage) + "\"";
    out += " datatype=\"plaintext\">\n";
    out += "    <body>\n";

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

    std::unordered_set<std::string_view> seen;
    for (std::size_t i = 0; i < file.Entries.size(); ++i) {
        const auto &entry = file.Entries[i];
        const std::string number = std::to_string(i + 1);
        const bool translated = !entry.Translated.empty();
        out.clear();
        out += "      <trans-unit id=\"" + number + "\"" + (translated ? " approved=\"yes\"" : "") +
               " xml:space=\"preserve\">\n";
        out += "        <source>";
        AppendContent(out, codePage.toUtf8(entry.English));
        out += "</source>\n";
        out += translated ? "        <target state=\"translated\">" : "        <target state=\"needs-translation\">";
        AppendContent(out, codePage.toUtf8(entry.Translated));
        out += "</target>\n";
        if (entry.English.empty() || !seen.insert(entry.English).second)
            out += "        <context-group name=\"po-reference\" purpose=\"location\"><context "
                   "context-type=\"sourcefile\">entry</context><context context-type=\"linenumber\">" +
                   number + "</context></context-group>\n";
        out += "      </trans-unit>\n";
        put(out);
    }
    put("    </body>\n  </file>\n</xliff>\n");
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

std::optional<FormatError> ScanXliff(const std::string &text, InterchangeDocument *head, const EntrySink &sink)
{
    return Scanner(text, head, sink).run();
}

std::variant<InterchangeDocument, FormatError> ReadXliff(const std::string &text)
{
    InterchangeDocument doc;
    if (auto error = ScanXliff(text, &doc, [&doc](InterchangeEntry &&e) { doc.entries.push_back(std::move(e)); }))
        return *std::move(error);
    return doc;
}

}  // namespace qrx
