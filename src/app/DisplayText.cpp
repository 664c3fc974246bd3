#include "DisplayText.h"

#include "CodePage.h"

#include <algorithm>

namespace halvorn {

QString ToDisplay(std::string_view bytes, const CodePage &cp)
{
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar *out = text.data();
    // Every character of the single-byte code pages lies in the basic
    // multilingual plane, so each byte is one UTF-16 unit.
    for (char b : bytes)
        *out++ = QChar(static_cast<char16_t>(cp.toUnicode(static_cast<std::uint8_t>(b))));
    return text;
}

QString ToDisplay(std::string_view bytes)
{
    return ToDisplay(bytes, CodePage::System());
}

std::optional<std::string> FromDisplay(const QString &text, const CodePage &cp)
{
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (QChar c : text) {
        // A lone surrogate half is never one of the code page's characters.
        auto b = cp.fromUnicode(c.unicode());
        if (!b || c.isSurrogate())
            return std::nullopt;
        bytes.push_back(static_cast<char>(*b));
    }
    return bytes;
}

std::optional<std::string> FromDisplay(const QString &text)
{
    return FromDisplay(text, CodePage::System());
}

ByteFold CaseFold(const CodePage &cp)
{
    // Bytes linked by a change of case form one class, kept as parent links
    // that always point to a smaller byte, so the root is the smallest.
    // Classes can hold more than two bytes: Greek sigma, final sigma and
    // capital sigma; in CP1254 I, i, dotted capital I and dotless i, since
    // the English texts write I and i where Turkish writes one of the others.
    ByteFold parent = IdentityFold();
    auto root = [&parent](std::uint8_t b) {
        while (parent[b] != b)
            b = parent[b];
        return b;
    };
    for (int b = 0; b < 256; ++b) {
        const char32_t c = cp.toUnicode(static_cast<std::uint8_t>(b));
        // Unicode gives i as the simple lower case of the dotted capital I;
        // QChar::toLower leaves that letter as it is.
        const char32_t lower = c == U'\u0130' ? U'i' : QChar::toLower(c);
        for (char32_t other : {lower, QChar::toUpper(c), QChar::toTitleCase(c), QChar::toCaseFolded(c)}) {
            const auto ob = cp.fromUnicode(other);
            if (!ob)
                continue;
            const std::uint8_t x = root(static_cast<std::uint8_t>(b));
            const std::uint8_t y = root(*ob);
            parent[std::max(x, y)] = std::min(x, y);
        }
    }
    ByteFold fold{};
    for (int b = 0; b < 256; ++b)
        fold[b] = root(static_cast<std::uint8_t>(b));
    return fold;
}

const ByteFold &SystemCaseFold()
{
    static const ByteFold fold = CaseFold(CodePage::System());
    return fold;
}

CodePageValidator::CodePageValidator(QObject *parent) : QValidator(parent) {}

QValidator::State CodePageValidator::validate(QString &input, int &) const
{
    return FromDisplay(input) ? Acceptable : Invalid;
}

}  // namespace halvorn
