#pragma once

// What the XML readers and writers share (XLIFF and TMX): the one escaping
// of text for XML, and the input as Qt's QXmlStreamReader reads it, looked
// over first for what that reader would take unbounded time or memory on,
// then handed to it a piece at a time.

#include "Interchange.h"
#include "TextView.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrx::xml {

// Whether XML 1.0 can carry the character at all, as itself or as a
// character reference.
inline bool XmlAllows(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

enum class XmlPlace { Content, Attribute };

// Appends the text escaped for its place, the one escaping of the XML
// writers.
// As element content: markup characters as entities, a carriage return as
// a reference (a reader would turn a bare one into a line feed).
// As an attribute value, for names and language tags: markup characters and
// white space other than the space as references besides, so that no
// reader changes them.
// Each character that XML cannot carry goes to uncarried(out, c), which
// appends what stands for it.
template <class Uncarried>
void AppendXml(std::string &out, std::string_view utf8, XmlPlace place, Uncarried &&uncarried)
{
    const bool attribute = place == XmlPlace::Attribute;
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
        if (reference)
            out += reference;
        else if (XmlAllows(c))
            halvorn::AppendUtf8(out, c);
        else
            uncarried(out, c);
    }
}

// An attribute's value, with "?" for each character XML cannot carry.
inline std::string Attribute(std::string_view utf8)
{
    std::string out;
    AppendXml(out, utf8, XmlPlace::Attribute, [](std::string &o, char32_t) { o += '?'; });
    return out;
}

// ---- reading ----

inline std::string Utf8(QStringView text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The reason a reader gives for a document that is not well-formed, as the
// readers' messages say it: "the file is not well-formed XML: WHY".
inline std::string NotWellFormed(const QString &readerError)
{
    std::string why = Utf8(readerError);
    if (!why.empty() && why.back() == '.')
        why.pop_back();
    return "the file is not well-formed XML: " + why;
}

// The most attributes one element may have, and the most namespace
// declarations that may be open at once. XLIFF and TMX files use a handful
// of each;
// the XML reader compares each attribute of an element with every other
// one, and looks each prefixed name up among the open declarations in turn.
constexpr std::size_t kMaxAttributes = 256;
constexpr std::size_t kMaxOpenNamespaces = 256;
// The deepest elements may be nested. These files nest a dozen deep, some
// inline markup included; the reader keeps its own records of every open
// element, many times the size of its tag.
constexpr std::size_t kMaxDepth = 1024;
// The longest document type declaration without declarations of its own:
// a name and where its definitions are, which the reader never fetches.
constexpr std::size_t kMaxDoctype = 1024;

// What a format allows of XML's own markup.
struct XmlRules {
    std::string_view format = "XML";  // the files' name in messages: "XLIFF", "TMX"
    // A document type declaration that only names an external definition,
    // as <!DOCTYPE tmx SYSTEM "tmx14.dtd"> (never fetched), is stepped over;
    // without this, any document type declaration is refused.
    bool externalDtd = false;
};

inline bool IsXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Follows the markup of a text a byte at a time, for two things.
//
// Before the XML reader sees the text: what the reader would take unbounded
// time or memory on. A document type declaration (the reader works through
// its declarations, and expands the entities they define, before it reports
// one), or with XmlRules::externalDtd one with declarations of its own (an
// internal subset in brackets) or longer than kMaxDoctype; an element with more than kMaxAttributes attributes, more than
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
    explicit MarkupWatch(XmlRules rules = {}) : rules_(rules) {}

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
    enum class State { Text, Open, Construct, StartTag, EndTag, Doctype };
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
        case State::Doctype: return doctypeStep(c);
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
            if (rules_.externalDtd) {
                state_ = State::Doctype;
                quote_ = 0;
                doctypeBytes_ = head_.size();
                return;
            }
            failAt(markLine_, "a document type declaration (<!DOCTYPE); " + std::string(rules_.format) +
                                  " files need none, and the entities it may define are not expanded here");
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

    // A document type declaration, up to its ">" outside quoted names.
    void doctypeStep(char c)
    {
        if (++doctypeBytes_ > kMaxDoctype) {
            failAt(markLine_, "a document type declaration longer than " + std::to_string(kMaxDoctype) + " bytes");
            state_ = State::Text;
        } else if (quote_) {
            quote_ = c == quote_ ? 0 : quote_;
        } else if (c == '"' || c == '\'') {
            quote_ = c;
        } else if (c == '[') {
            failAt(markLine_, "a document type declaration with declarations of its own; " +
                                  std::string(rules_.format) +
                                  " files need none, and the entities they may define are not expanded here");
            state_ = State::Text;
        } else if (c == '>') {
            text();
        }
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

    XmlRules rules_;
    State state_ = State::Text;
    std::int64_t line_ = 1;
    std::int64_t markLine_ = 0;    // the line of the last "<"
    std::string head_;             // the first bytes of what a "<" opens
    std::string_view close_;       // what ends the comment, CDATA section or instruction
    std::string window_;           // its last bytes, fewer than the closing has
    std::size_t attributes_ = 0, declarations_ = 0;
    std::size_t doctypeBytes_ = 0;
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
    XmlFeed(InputText &in, XmlRules rules) : in_(in), watch_(rules)
    {
        QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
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
inline void AppendText(std::string &out, QStringView text)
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

// The first fault of an input before the XML reader sees it: not valid
// UTF-8, a 0 byte, or markup past the limits that MarkupWatch keeps to;
// the first of each kind, in that order. Reading stops at the first 0
// byte: what comes after it is never read. Empty when there is none.
std::optional<FormatError> LookOverXml(InputText &in, const XmlRules &rules);

}  // namespace qrx::xml
