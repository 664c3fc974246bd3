#include "RowEditing.h"

#include "DisplayText.h"
#include "Main.h"
#include "Placeholders.h"
#include "TextBox.h"
#include "TranslationGrid.h"

#include <QLineEdit>
#include <QScopedValueRollback>

#include <algorithm>

namespace halvorn {

std::string BoxBytes(const QLineEdit *box)
{
    // The boxes refuse what the code page can't hold, so this always converts.
    return FromDisplay(box->text()).value_or(std::string());
}

RowEditing::RowEditing(TfrmMain &window, EditorDocument &document)
    : QObject(&window), window_(window), document_(document)
{
}

void RowEditing::connectControls()
{
    TranslationGrid *grid = window_.sgTranslation;
    connect(&document_, &EditorDocument::entryChanged, grid,
            [grid](std::size_t entry) { grid->translationModel()->translationChanged(static_cast<int>(entry)); },
            Qt::DirectConnection);
    connect(&document_, &EditorDocument::reset, this, [this] { window_.RefreshGrid(); });
    connect(&document_, &EditorDocument::reordered, this, [this] { window_.RefreshGrid(); });
    connect(&document_, &EditorDocument::fieldSet, this, [this](EditorDocument::Field field) {
        const std::string &text = field == EditorDocument::Field::Language ? document_.language() : document_.author();
        fieldBox(field)->setText(ToDisplay(text));
    });
}

QLineEdit *RowEditing::fieldBox(EditorDocument::Field field) const
{
    return field == EditorDocument::Field::Language ? window_.ebxLanguage : window_.ebxAuthor;
}

std::string_view RowEditing::cellText(int column, int row) const
{
    const TEntryList &entries = document_.Entries;
    const auto entry = static_cast<std::size_t>(row - 1);
    if (row < 1 || entry >= entries.size())
        return {};
    return column == TranslationGrid::colEnglish ? entries[entry].English : entries[entry].Translated;
}

std::string_view RowEditing::boxText(const TextBox *box, int column, std::string &copy) const
{
    // Compared where both lie: a box shows a text of megabytes in part, and
    // putting it together would copy all of it.
    const std::string_view cell = cellText(column, window_.sgTranslation->currentRow());
    if (box->holds(cell))
        return cell;
    copy = box->bytes();
    return copy;
}

void RowEditing::refreshGrid()
{
    window_.sgTranslation->reload();
    window_.sgTranslation->setCurrentRow(1);
    window_.ShowRow(1);
}

void RowEditing::showRow(int row)
{
    emit rowShowing(row);
    TextBox *translated = window_.ebxTranslated;
    window_.ebxEnglish->setBytes(cellText(TranslationGrid::colEnglish, row));
    translated->setBytes(cellText(TranslationGrid::colTranslated, row));
    const bool enable = !window_.ebxEnglish->isEmptyText();
    if (!enable && window_.holdsFocus(translated)) {
        // Disabling the focused box would hand the focus on to the next
        // control; no control holds it afterwards instead.
        QScopedValueRollback<bool> quiet(suppressExit_, true);
        translated->clearFocus();
    }
    translated->setEnabled(enable);
    if (enable) {
        translated->setFocus(Qt::OtherFocusReason);
        translated->selectWhole();
    }
}

void RowEditing::translatedChanged()
{
    // Text put into the box while the focus is elsewhere is not an edit.
    if (!window_.holdsFocus(window_.ebxTranslated))
        return;
    const auto entry = static_cast<std::size_t>(window_.sgTranslation->currentRow() - 1);
    if (entry >= document_.Entries.size())
        return;
    // (A row shown while the box has the focus comes through here too.)
    std::string typed;
    document_.editTranslation(entry,
                              TrimControl(boxText(window_.ebxTranslated, TranslationGrid::colTranslated, typed)));
}

void RowEditing::fieldBoxChanged(EditorDocument::Field field)
{
    // The document holds what the box shows; only typing is an edit.
    QLineEdit *box = fieldBox(field);
    if (window_.holdsFocus(box))
        document_.editField(field, BoxBytes(box));
    else
        document_.setField(field, BoxBytes(box));
}

bool RowEditing::parametersMatch() const
{
    std::string english, translated;
    return ParametersMatch(boxText(window_.ebxEnglish, TranslationGrid::colEnglish, english),
                           boxText(window_.ebxTranslated, TranslationGrid::colTranslated, translated));
}

bool RowEditing::validateTranslated()
{
    if (parametersMatch())
        return true;
    window_.prompts().showError(&window_, QStringLiteral("Error"), ToDisplay(kParametersMismatch));
    window_.ebxTranslated->setFocus(Qt::OtherFocusReason);
    return false;
}

bool RowEditing::leavesTranslated(Qt::FocusReason reason) const
{
    // Only a move to another control of this window counts, not the window
    // itself losing the focus (menu, message box, dialog, another program).
    return !suppressExit_ && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
           reason != Qt::MenuBarFocusReason;
}

bool RowEditing::translatedKeyDown(int key, Qt::KeyboardModifiers shift)
{
    TranslationGrid *grid = window_.sgTranslation;
    const int R = grid->currentRow();
    const int N = grid->rowCount();
    const bool ctrl = shift & Qt::ControlModifier;
    switch (key) {
    case Qt::Key_Down:
        if (window_.ValidateTranslated() && R < N - 1)
            grid->setCurrentRow(R + 1);
        return true;
    case Qt::Key_Up:
        if (window_.ValidateTranslated() && R > 1)
            grid->setCurrentRow(R - 1);
        return true;
    case Qt::Key_Home:
        if (!ctrl || !window_.ValidateTranslated())
            return false;
        grid->setCurrentRow(1);
        return true;
    case Qt::Key_End:
        if (!ctrl || !window_.ValidateTranslated())
            return false;
        grid->setCurrentRow(N - 1);
        return true;
    case Qt::Key_PageUp:
        if (window_.ValidateTranslated())
            grid->setCurrentRow(std::max(1, R - grid->visibleRowCount()));
        return false;
    case Qt::Key_PageDown:
        if (window_.ValidateTranslated())
            grid->setCurrentRow(std::min(N - 1, R + grid->visibleRowCount()));
        return false;
    default:
        return false;
    }
}

}  // namespace halvorn
