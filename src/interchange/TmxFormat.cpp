// Reading and writing TMX 1.4 files (see TmxFormat.h).

#include "TmxFormat.h"

#include "TextHelpers.h"
#include "Version.h"
#include "XmlInput.h"

#include <QXmlStreamReader>

#include <utility>

namespace qrx {

namespace {

// Turns TMX translation memories into pairs of an English text and a translation, and writes such
// pairs back. ScanTmx looks over the input first, rewinds it and lets a Scanner pull it through
// QXmlStreamReader; the Scanner gathers the language versions of one tu at a time and hands units
// to the sink when that tu closes, so memory use does not grow with the number of units. ReadTmx
// is the same scan with a sink that collects. TmxWriter works in a fixed order: the constructor
// writes the head, add one unit per call, finish the closing tags.
constexpr xml::XmlRules kRules{"TMX", true};

using xml::AppendText;
using xml::Utf8;

// Two language tags name the same language, "_" taken as "-".
bool SameTag(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // "en_US" and "EN-us" are the same tag, but "en" and "en-US" differ, since the lengths
        // must match.
        const char x = a[i] == '_' ? '-' : LowerAscii(a[i]);
        const char y = b[i] == '_' ? '-' : LowerAscii(b[i]);
        if (x != y)
            return false;
    }
    return true;
}

// Where the reader is: each open element it looks into.
enum class Kind { Tmx, Body, Tu, Tuv, Seg, Inline };

struct Tuv {
    std::string language;
    std::string text;
    // Set even by an empty seg, so that a second one is noticed although text is still empty.
    bool hasSeg = false;
};

// Serves one scan. It keeps references to the sink and the summary, so both must outlive it.
class Scanner {
public:
    Scanner(InputText &in, const TmxSink &sink, TmxSummary &summary) : feed_(in, kRules), sink_(sink), summary_(summary)
    {
    }

    std::optional<FormatError> run();

private:
    std::optional<FormatError> startElement();
    void endTu();
    void skipped(std::int64_t &count)
    {
        ++count;
        // Keeps the line of the first tu that lost something; later skips leave it alone.
        if (!summary_.firstSkippedLine)
            summary_.firstSkippedLine = tuLine_;
    }
    FormatError fail(const std::string &message) const { return FormatError{line(), message}; }
    std::int64_t line() const { return static_cast<std::int64_t>(reader_.lineNumber()); }
    // A missing attribute and an empty one both come back as an empty string.
    std::string attribute(const char *name) const { return Utf8(reader_.attributes().value(QLatin1String(name))); }

    xml::XmlFeed feed_;
    const TmxSink &sink_;
    TmxSummary &summary_;
    QXmlStreamReader reader_;
    // Has one entry per open element that was entered. Skipped elements never get one, because
    // their end tags are consumed along with them.
    std::vector<Kind> open_;
    std::string headerSource_;     // the header's srclang
    std::string tuSource_;         // the open tu's srclang
    std::int64_t tuLine_ = 0;
    std::vector<Tuv> tuvs_;        // of the open tu
    bool stopped_ = false;         // the sink asked to stop
};

std::optional<FormatError> Scanner::run()
{
    reader_.setDevice(&feed_);
    reader_.setNamespaceProcessing(true);

    bool haveRoot = false;
    // A parse error also makes atEnd() true, so errors leave the loop here and are told apart from
    // a normal end below.
    while (!reader_.atEnd() && !stopped_) {
        switch (reader_.readNext()) {
        case QXmlStreamReader::StartDocument: {
            const QStringView encoding = reader_.documentEncoding();
            if (!encoding.isEmpty() && encoding.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0)
                return fail("the file says it is in " + Utf8(encoding) + "; only UTF-8 TMX files are read");
            break;
        }
        case QXmlStreamReader::DTD:
            // Only one that names its definition passed the look over the
            // input; the definition itself is never read.
            if (!reader_.entityDeclarations().isEmpty() || !reader_.notationDeclarations().isEmpty())
                return fail("a document type declaration with declarations of its own; TMX files need none");
            break;
        case QXmlStreamReader::EntityReference:
            return fail("a reference to the entity " + Utf8(reader_.name()) + ", which is not defined");
        case QXmlStreamReader::StartElement:
            if (!haveRoot) {
                haveRoot = true;
                if (reader_.name() != QLatin1String("tmx"))
                    return fail("the root element is " + Utf8(reader_.name()) + ", not tmx");
                const std::string version = attribute("version");
                // A file without a version is let through; "1.1" and "1.4" pass, "2.0" does not.
                if (!version.empty() && version[0] != '1')
                    return fail("TMX version " + version + "; only TMX 1.x files (1.4, as qrx writes them) are read");
                open_.push_back(Kind::Tmx);
                break;
            }
            if (auto error = startElement())
                return error;
            break;
        case QXmlStreamReader::EndElement: {
            // Each end tag seen here belongs to the top entry, as startElement() either pushed the
            // element or read past its end.
            const Kind closed = open_.back();
            open_.pop_back();
            if (closed == Kind::Tu)
                endTu();
            break;
        }
        case QXmlStreamReader::Characters:
            // The reader may deliver one text in several pieces, hence the appending. Text inside
            // inline elements counts too: "a<hi>b</hi>c" becomes "abc". The stack is empty outside
            // the root, so that is tested before back().
            if (!open_.empty() && (open_.back() == Kind::Seg || open_.back() == Kind::Inline))
                AppendText(tuvs_.back().text, reader_.text());
            break;
        default:
            break;
        }
    }
    // A stop asked for by the sink is no error, and the rest of the file stays unread.
    if (stopped_)
        return std::nullopt;
    if (reader_.hasError())
        return fail(xml::NotWellFormed(reader_.errorString()));
    if (!haveRoot)
        return FormatError{0, "the file has no tmx element"};
    return std::nullopt;
}

std::optional<FormatError> Scanner::startElement()
{
    // Points into the reader's own data, so it must not be used after the reader moves on;
    // skipCurrentElement() below comes after its last use.
    const QStringView name = reader_.name();
    auto is = [&name](const char *n) { return name == QLatin1String(n); };
    std::optional<Kind> next;
    switch (open_.back()) {
    case Kind::Tmx:
        // Only the attribute is needed: next stays empty, so the header's contents are skipped
        // below.
        if (is("header"))
            headerSource_ = attribute("srclang");
        else if (is("body"))
            next = Kind::Body;
        break;
    case Kind::Body:
        if (is("tu")) {
            // Drops the previous tu's versions, which stay in place until here.
            tuvs_.clear();
            tuSource_ = attribute("srclang");
            tuLine_ = line();
            next = Kind::Tu;
        }
        break;
    case Kind::Tu:
        if (is("tuv")) {
            Tuv tuv;
            tuv.language = attribute("xml:lang");
            if (tuv.language.empty())
                tuv.language = attribute("lang");  // before TMX 1.4
            if (tuv.language.empty())
                return fail("a tuv without a language (xml:lang)");
            tuvs_.push_back(std::move(tuv));
            next = Kind::Tuv;
        }
        break;
    case Kind::Tuv:
        if (is("seg")) {
            // exchange() sets the flag and returns its old value. Without this check the second
            // seg's text would run on from the first.
            if (std::exchange(tuvs_.back().hasSeg, true))
                return fail("a second seg in one tuv");
            next = Kind::Seg;
        }
        break;
    case Kind::Seg:
    case Kind::Inline:
        // Whatever is nested in a seg, at any depth, is entered so that its text is kept.
        next = Kind::Inline;
        break;
    }
    if (!next) {
        // Anything else (the header's contents, notes, properties) says
        // nothing of the texts.
        reader_.skipCurrentElement();
        // The end tag is already consumed, so pushing an entry here would leave the stack one too
        // deep.
        return std::nullopt;
    }
    open_.push_back(*next);
    return std::nullopt;
}

// Picks the English text of the closed tu and pairs it with each other version that has text. With
// versions en, de and fr this makes two units from one tu.
void Scanner::endTu()
{
    ++summary_.translationUnits;
    const std::string &source = tuSource_.empty() ? headerSource_ : tuSource_;
    Tuv *english = nullptr;
    // An English source language is matched exactly first: for srclang "en-US" and versions en-GB,
    // en-US and de, en-US is the English text and en-GB goes out as a translation.
    if (IsEnglishTag(source))
        for (Tuv &tuv : tuvs_)
            if (SameTag(tuv.language, source)) {
                english = &tuv;
                break;
            }
    // Reached when the source is not English or has no version of its own, as with srclang "en"
    // and a version "en-US"; the first English tag then wins.
    if (!english)
        for (Tuv &tuv : tuvs_)
            if (IsEnglishTag(tuv.language)) {
                english = &tuv;
                break;
            }
    if (!english)
        return skipped(summary_.withoutEnglish);
    if (english->text.empty())
        return skipped(summary_.emptyEnglish);
    // The last unit takes the English text itself, the others a copy.
    const Tuv *last = nullptr;
    // Finds the last version that will yield a unit, passing over empty ones as the loop below
    // does. For en, de, it and an empty fr that is it.
    for (const Tuv &tuv : tuvs_)
        if (&tuv != english && !tuv.text.empty())
            last = &tuv;
    for (Tuv &tuv : tuvs_) {
        if (&tuv == english)
            continue;
        if (tuv.text.empty()) {
            // Counts single translations, while the other two skip counts are of whole units.
            skipped(summary_.emptyTranslations);
            continue;
        }
        TmxUnit unit;
        // Moving the text any earlier would leave the units after it with an emptied English text.
        unit.English = &tuv == last ? std::move(english->text) : english->text;
        unit.Translated = std::move(tuv.text);
        unit.language = std::move(tuv.language);
        unit.line = tuLine_;
        ++summary_.units;
        // The unit is counted before the sink answers, so one that the sink refuses is in the
        // count as well.
        if (!sink_(std::move(unit))) {
            stopped_ = true;
            return;
        }
    }
}

std::string Plural(std::int64_t n, const char *one, const char *many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

bool IsEnglishTag(std::string_view tag)
{
    // Accepts "en", "EN" and "en_GB" but not "eng", whose third character is no separator.
    return tag.size() >= 2 && LowerAscii(tag[0]) == 'e' && LowerAscii(tag[1]) == 'n' &&
           (tag.size() == 2 || tag[2] == '-' || tag[2] == '_');
}

std::optional<FormatError> ScanTmx(InputText &in, const TmxSink &sink, TmxSummary *summary)
{
    TmxSummary ignored;
    // Counting goes to a throwaway summary when the caller passes null. A summary used before is
    // reset, not added to.
    TmxSummary &counts = summary ? *summary : ignored;
    counts = TmxSummary();
    if (auto fault = xml::LookOverXml(in, kRules)) {
        // UTF-16 is the other encoding TMX files come in; its mark says so.
        if (fault->line == 1 && fault->message == "the file is not valid UTF-8" && in.rewind()) {
            std::string start;
            // Pieces may be shorter than two bytes, so the first two are gathered across them; an
            // empty piece ends the input.
            for (std::string_view piece = in.next(); start.size() < 2 && !piece.empty(); piece = in.next())
                start.append(piece.substr(0, 2 - start.size()));
            if (start == "\xFF\xFE" || start == "\xFE\xFF")
                fault->message = "the file is in UTF-16; only UTF-8 TMX files are read "
                                 "(iconv -f UTF-16 -t UTF-8 converts it)";
        }
        return fault;
    }
    if (!in.rewind())
        return std::nullopt;  // the input's owner reports the failure
    // The sink may already have received units when an error is returned from here.
    return Scanner(in, sink, counts).run();
}

std::variant<std::vector<TmxUnit>, FormatError> ReadTmx(std::string_view text, TmxSummary *summary)
{
    WholeText in(text);
    std::vector<TmxUnit> units;
    // The sink never asks to stop. On an error the units collected so far are discarded.
    if (auto error = ScanTmx(in, [&units](TmxUnit &&u) { units.push_back(std::move(u)); return true; }, summary))
        return *std::move(error);
    return units;
}

std::vector<std::string> TmxSkipNotes(const TmxSummary &s)
{
    // A count of zero gives no note, so a scan that skipped nothing returns an empty list.
    std::vector<std::string> notes;
    if (s.withoutEnglish)
        notes.push_back(Plural(s.withoutEnglish, "translation unit", "translation units") +
                        " without an English text " + (s.withoutEnglish == 1 ? "was" : "were") + " skipped");
    if (s.emptyEnglish)
        notes.push_back(Plural(s.emptyEnglish, "translation unit", "translation units") +
                        " with an empty English text " + (s.emptyEnglish == 1 ? "was" : "were") + " skipped");
    if (s.emptyTranslations)
        notes.push_back(Plural(s.emptyTranslations, "empty translation", "empty translations") + " " +
                        (s.emptyTranslations == 1 ? "was" : "were") + " skipped");
    return notes;
}

TmxWriter::TmxWriter(std::string language, TextOut put) : language_(xml::Attribute(language)), put_(std::move(put))
{
    // Output starts during construction, through the member, because the parameter has been moved
    // from.
    put_("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<tmx version=\"1.4\">\n"
         "  <header creationtool=\"Halvorn Mobile Translation Editor\" creationtoolversion=\"" +
         xml::Attribute(halvorn::kVersion) +
         "\" datatype=\"plaintext\" segtype=\"sentence\" adminlang=\"en\" srclang=\"en\" "
         "o-tmf=\"halvorn-memory\"/>\n"
         "  <body>\n");
}

bool TmxWriter::CanCarry(std::string_view utf8)
{
    // The loop has no step of its own; NextUtf8 moves pos on. An empty text passes.
    for (std::size_t pos = 0; pos < utf8.size();)
        if (!xml::XmlAllows(halvorn::NextUtf8(utf8, pos)))
            return false;
    return true;
}

bool TmxWriter::add(std::string_view english, std::string_view translated)
{
    // Both texts are checked before any output, so a refused pair leaves the file as it was.
    if (!CanCarry(english) || !CanCarry(translated))
        return false;
    // Checked above: nothing is left that XML cannot carry.
    const auto none = [](std::string &, char32_t) {};
    // The buffer is reused between calls, and the whole unit goes out in one put_.
    piece_.assign("    <tu>\n      <tuv xml:lang=\"en\"><seg>");
    xml::AppendXml(piece_, english, xml::XmlPlace::Content, none);
    piece_ += "</seg></tuv>\n      <tuv xml:lang=\"" + language_ + "\"><seg>";
    xml::AppendXml(piece_, translated, xml::XmlPlace::Content, none);
    piece_ += "</seg></tuv>\n    </tu>\n";
    put_(piece_);
    return true;
}

void TmxWriter::finish()
{
    // Closes what the constructor opened, so it has to come once, after the last add; without it
    // the file is not well-formed XML.
    put_("  </body>\n</tmx>\n");
}

}  // namespace qrx
