#pragma once

// The boxes and the grid show Unicode; the document holds bytes in the
// system's single-byte code page. These convert at that boundary only.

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

// Refuses, as it is typed or pasted, any text with a character the code
// page cannot hold, so nothing is ever stored as a substitute character.
class CodePageValidator : public QValidator {
    Q_OBJECT
public:
    explicit CodePageValidator(QObject *parent = nullptr);
    State validate(QString &input, int &pos) const override;
};

}  // namespace halvorn
