#pragma once

// The boxes and the grid show Unicode; the document holds bytes in the
// system's single-byte code page. These convert at that boundary only.

#include "TextSearch.h"

#include <QString>
#include <QValidator>

#include <optional>
#include <string>
#include <string_view>

namespace halvorn {

class CodePage;

QString ToDisplay(std::string_view bytes);
QString ToDisplay(std::string_view bytes, const CodePage &cp);
// Empty when some character has no byte in the code page.
std::optional<std::string> FromDisplay(const QString &text);
std::optional<std::string> FromDisplay(const QString &text, const CodePage &cp);

// The case fold for searching without regard to case: bytes whose
// characters are one letter in different cases (upper, lower, title case,
// folded) fold to the same byte, the smallest of them. Every letter the code
// page holds takes part, not only A to Z. A letter whose other case the code
// page lacks folds to itself.
ByteFold CaseFold(const CodePage &cp);
// The fold of the system's code page, made once.
const ByteFold &SystemCaseFold();

// Refuses, as it is typed or pasted, any text with a character the code
// page cannot hold, so nothing is ever stored as a substitute character.
class CodePageValidator : public QValidator {
    Q_OBJECT
public:
    explicit CodePageValidator(QObject *parent = nullptr);
    State validate(QString &input, int &pos) const override;
};

}  // namespace halvorn
