#include "DisplayText.h"

#include "CodePage.h"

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

CodePageValidator::CodePageValidator(QObject *parent) : QValidator(parent) {}

QValidator::State CodePageValidator::validate(QString &input, int &) const
{
    return FromDisplay(input) ? Acceptable : Invalid;
}

}  // namespace halvorn
