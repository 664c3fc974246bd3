// Reading and writing XLIFF 1.2 files (see XliffFormat.h).

#include "XliffFormat.h"

#include "PoFormat.h"
#include "TextHash.h"
#include "TextHelpers.h"
#include "TextView.h"
#include "XmlInput.h"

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

// Turns a translation file into XLIFF text, and XLIFF text back into entries. Writing hands pieces
// to a callback: a head with the header unit, one piece for each entry, then the closing tags.
// Reading goes over the input twice: LookOverXml checks it, then, after a rewind, Scanner pulls
// events from QXmlStreamReader and keeps a stack of the open elements it looks into. What a
// trans-unit holds gathers in one Unit, which becomes either an entry for the sink or the
// document's header fields when the trans-unit closes. The constants here are shared by both
// directions, so the reader knows the writer's marks by them.
constexpr std::string_view kHeaderRestype = "x-gettext-domain-header";
constexpr std::string_view kControlType = "x-qrx-control";
// externalDtd keeps its default of false, so LookOverXml refuses a document type declaration
// before Scanner starts.
constexpr xml::XmlRules kRules{"XLIFF"};

using xml::AppendText;
using xml::Attribute;
using xml::Utf8;
using xml::XmlAllows;

// ---- writing ----

// Element content, with each character XML cannot carry as a control
// placeholder, numbered from 1 in each text.
void AppendContent(std::string &out, std::string_view utf8)
{
    int placeholders = 0;
    xml::AppendXml(out, utf8, xml::XmlPlace::Content, [&placeholders](std::string &o, char32_t c) {
        // The longest result is 63 characters, with a ten-digit id and eight hexadecimal digits,
        // so 96 bytes hold it. A longer kControlType or format needs this checked again. The
        // "&amp;" makes the reference plain text to an XML reader, which would reject the
        // reference itself.
        char ph[96];
        std::snprintf(ph, sizeof ph, "<ph id=\"%d\" ctype=\"%s\">&amp;#x%x;</ph>", ++placeholders,
                      kControlType.data(), static_cast<unsigned>(c));
        o += ph;
    });
}

// A header value: the PO header's escapes, and "\x20" for the spaces at
// either end, which converters trim from header values.
std::string HeaderValue(std::string_view utf8)
{
    // The PO escapes come first: a "\x20" put in before them would have its own backslash escaped.
    const std::string escaped = EscapePoHeaderValue(utf8);
    const auto first = escaped.find_first_not_of(' ');
    // An empty value ends up here too and stays empty; a value of two spaces becomes "\x20\x20".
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
    // For " de " first is 1 and last is 2, so the two bytes "de" are copied between one "\x20" and
    // another. Spaces inside the value stay as they are.
    out.append(escaped, first, last + 1 - first);
    for (std::size_t i = last + 1; i < escaped.size(); ++i)
        out += "\\x20";
    return out;
}

// ---- reading ----

// The character that a control placeholder's content "&#xH;" names.
std::optional<char32_t> ControlCharacter(const std::string &content)
{
    // "&#x" and ";" take 4 bytes, which leaves 1 to 7 digits. Seven hexadecimal digits are 28
    // bits, so the sum below cannot overflow a char32_t.
    if (content.size() < 5 || content.size() > 11 || !StartsWith(content, "&#x") || content.back() != ';')
        return std::nullopt;
    char32_t c = 0;
    for (std::size_t i = 3; i + 1 < content.size(); ++i) {
        const int digit = HexDigitValue(content[i]);
        if (digit < 0)
            return std::nullopt;
        // For "&#x1f;" c becomes 1, then 1 * 16 + 15 = 31, which is U+001F.
        c = c * 16 + static_cast<char32_t>(digit);
    }
    // Only what XML cannot carry itself; anything else is written plainly.
    if (XmlAllows(c) || c > 0x10FFFF)
        return std::nullopt;
    return c;
}

// WriteXliff marks an empty translation "needs-translation", so hasText keeps such an entry from
// coming back as fuzzy. A missing or unlisted state is not fuzzy.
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

// What has been read so far of the current trans-unit. The has... flags tell an element that is
// there but empty from one that is missing: an empty source passes endUnit, a missing one is an
// error.
struct Unit {
    std::int64_t line = 0;
    bool header = false;
    bool hasSource = false;
    bool hasTarget = false;
    bool hasLocation = false;
    std::string source, target, state;
    std::string location;  // the contexts of its "po-reference" group: "TYPE=TEXT\n" each
};

// Reads one document in a single run(). It keeps references to the input, the head and the sink,
// so these must outlive it, and head must not be null.
class Scanner {
public:
    Scanner(InputText &in, InterchangeDocument *head, const EntrySink &sink) : feed_(in, kRules), doc_(*head), sink_(sink) {}

    std::optional<FormatError> run();

private:
    std::optional<FormatError> startElement();
    std::optional<FormatError> endElement();
    std::optional<FormatError> endUnit();
    FormatError fail(const std::string &message) const { return FormatError{line(), message}; }
    std::int64_t line() const { return static_cast<std::int64_t>(reader_.lineNumber()); }
    std::string attribute(const char *name) const { return Utf8(reader_.attributes().value(QLatin1String(name))); }
    // An inline element or placeholder looks the same on the stack in a source and in a target;
    // inTarget_, set when either one opens, decides which string its text joins.
    std::string *textTarget() { return inTarget_ ? &unit_.target : &unit_.source; }

    xml::XmlFeed feed_;
    InterchangeDocument &doc_;
    const EntrySink &sink_;
    QXmlStreamReader reader_;
    // Holds only the elements that startElement chose to look into; the innermost is last.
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
    // With namespaces processed, name() is the local name, so a prefixed "x:file" is taken just as
    // "file" is.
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
            // The stack is empty outside the root element, where back() would be undefined.
            if (open_.empty())
                break;
            switch (open_.back()) {
            // One text may arrive as several events, since XmlFeed cuts long runs with empty
            // comments, so each piece is appended and nothing is assigned.
            case Kind::Source:
            case Kind::Target:
            case Kind::Inline: AppendText(*textTarget(), reader_.text()); break;
            case Kind::Control: AppendText(control_, reader_.text()); break;
            case Kind::LocationPart: AppendText(unit_.location, reader_.text()); break;
            // White space that indents the structural elements ends here and is dropped.
            default: break;
            }
            break;
        default:
            break;
        }
    }
    // An XML error also makes atEnd() true, even one met inside skipCurrentElement, so the loop
    // alone does not tell a complete document from a broken one.
    if (reader_.hasError())
        return fail(xml::NotWellFormed(reader_.errorString()));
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
        if (is("file")) {
            next = Kind::File;
            // The first file element that names a language decides; later ones do not replace it.
            if (!doc_.targetLanguage)
                if (std::string target = attribute("target-language"); !target.empty())
                    doc_.targetLanguage = std::move(target);
        }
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
            // Clears what an earlier unit left, a header unit's texts included, as endUnit returns
            // early for those.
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
            // The contexts that WriteXliff gives entry 7 collect as "sourcefile=entry", a line
            // feed, "linenumber=7" and another line feed.
            unit_.location += attribute("context-type") + "=";
            next = Kind::LocationPart;
        }
        break;
    case Kind::LocationPart:
        break;
    case Kind::Source:
    case Kind::Target:
    case Kind::Inline:
        // A ph of any other ctype is handled as an ordinary inline element, and its content stays
        // in the text.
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
    // The skip reads through the matching end tag, so endElement never sees it and open_ must not
    // be pushed. It also keeps a source or target inside a skipped element from counting as a
    // second one of the unit.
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
    // Skipped elements leave no end event, so the one that closes here is the top of the stack.
    const Kind closed = open_.back();
    open_.pop_back();
    if (closed == Kind::Control) {
        const auto c = ControlCharacter(control_);
        if (!c)
            return fail("a control placeholder must hold \"&#xH;\" for a character XML cannot carry, not \"" +
                        control_ + "\"");
        // The placeholder is decoded only once it closes, when control_ has all of its content;
        // the character then lands between the text before and after it.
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
    // A header unit gives no entry and takes no number, and it may lack a source.
    if (unit_.header) {
        if (haveHeader_)
            return FormatError{unit_.line, "a second header unit (restype " + std::string(kHeaderRestype) + ")"};
        haveHeader_ = true;
        return ReadPoHeaderFields(unit_.target.empty() ? unit_.source : unit_.target, unit_.line, &doc_);
    }
    if (!unit_.hasSource)
        return FormatError{unit_.line, "the trans-unit has no source"};
    InterchangeEntry e;
    // This must come before the target is moved from, or the emptiness test would look at a
    // moved-from string.
    e.fuzzy = FuzzyState(unit_.state, !unit_.target.empty());
    e.English = std::move(unit_.source);
    e.Translated = std::move(unit_.target);
    e.context = std::move(unit_.location);
    e.hasContext = unit_.hasLocation;
    e.line = unit_.line;
    // Counts from 1 across all file elements, so splitting entries over several of them does not
    // restart it.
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
    // Kept apart from out because the loop below repeats it for every further file element.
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
    // 0x75 is "u". This value skips HeaderValue, which would escape its backslash.
    fields += "Language: " + (language == "und" ? std::string("\\x75nd") : HeaderValue(language)) + "\n";
    fields += "Last-Translator: " + HeaderValue(codePage.toUtf8(file.Author)) + "\n";
    fields += "X-QRX-Version: " + std::to_string(file.Version) + "\n";
    std::string content;
    // Both source and target get this text; when reading, endUnit prefers the target and falls
    // back on the source.
    AppendContent(content, fields);
    out += "      <trans-unit id=\"header\" restype=\"" + std::string(kHeaderRestype) +
           "\" translate=\"no\" approved=\"yes\" xml:space=\"preserve\">\n";
    out += "        <source>" + content + "</source>\n";
    out += "        <target state=\"final\">" + content + "</target>\n";
    out += "      </trans-unit>\n";
    put(out);

    // Holds views of the entries' own English strings, not of the UTF-8 made from them, so file
    // must stay unchanged during the loop.
    std::unordered_set<std::string_view, halvorn::TextHash> seen;
    // A context-group's name is unique within its <file>, and PO tools find
    // an entry's place only under the name "po-reference": an entry that
    // needs one when its <file> has one already starts the next <file>.
    bool referenced = false;
    for (std::size_t i = 0; i < file.Entries.size(); ++i) {
        const auto &entry = file.Entries[i];
        const std::string number = std::to_string(i + 1);
        const bool translated = !entry.Translated.empty();
        // An empty English text is settled by the first test and never enters seen.
        const bool reference = entry.English.empty() || !seen.insert(entry.English).second;
        out.clear();
        // With three entries of the same English text, the first needs no location, the second
        // sets referenced and stays in this file element, and the third closes it and opens the
        // next. Ids keep counting across the split.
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
    // Closes whichever file element is open last, also when there are no entries.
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
            // Digits are allowed from the second part on: "es-419" passes, "419" does not.
            first = false;
        } else if ((letter || (digit && !first)) && part < 8) {
            ++part;
        } else {
            return false;
        }
    }
    // Refuses an empty tag and one that ends in a separator, such as "de-".
    return part > 0;
}

std::optional<FormatError> ScanXliff(InputText &in, InterchangeDocument *head, const EntrySink &sink)
{
    // What comes before the XML reader: the whole input is valid UTF-8,
    // holds no 0 byte, and keeps within the limits of its markup.
    if (auto fault = xml::LookOverXml(in, kRules))
        return fault;
    // The check has used up the input, so the reader would find nothing without going back to the
    // start.
    if (!in.rewind())
        return std::nullopt;  // the input's owner reports the failure
    return Scanner(in, head, sink).run();
}

std::variant<InterchangeDocument, FormatError> ReadXliff(const std::string &text)
{
    // Goes through ScanXliff, so a text held whole meets the same checks and limits.
    return ReadWhole(text, [](InputText &in, InterchangeDocument *head, const EntrySink &sink) {
        return ScanXliff(in, head, sink);
    });
}

}  // namespace qrx
