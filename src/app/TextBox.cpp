#include "TextBox.h"

#include "DisplayText.h"
#include "misc.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QTextCharFormat>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScopedValueRollback>

#include <algorithm>
#include <utility>

namespace halvorn {

namespace {

constexpr std::size_t kShown = static_cast<std::size_t>(TextBox::kShownChars);

// Three dots: the text goes on beyond this side of the box.
QIcon EllipsisIcon(const QColor &color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    for (int x : {3, 8, 13})
        painter.drawEllipse(QPointF(x, 8), 1.6, 1.6);
    return QIcon(pixmap);
}

// Puts bytes into to. The memory of a text of megabytes, where more is
// needed, is taken at once in large pages (AdviseLargePages), not at a page
// fault every 4 kB as the copy fills it: on a virtual machine those take
// tens of milliseconds for the first such text.
void Keep(std::string &to, std::string_view bytes)
{
    std::string before;  // what bytes may lie in, kept to the end of the copy
    if (to.capacity() < bytes.size()) {
        std::string room;
        room.reserve(bytes.size());
        AdviseLargePages(room.data(), room.capacity());
        before = std::exchange(to, std::move(room));
    }
    to.assign(bytes);
}

}  // namespace

TextBox::TextBox(QWidget *parent) : QLineEdit(parent)
{
    const QIcon ellipsis = EllipsisIcon(palette().color(QPalette::Text));
    markBefore_ = new QAction(ellipsis, QString(), this);
    markBefore_->setObjectName(QStringLiteral("markBefore"));
    markAfter_ = new QAction(ellipsis, QString(), this);
    markAfter_->setObjectName(QStringLiteral("markAfter"));
    connect(markBefore_, &QAction::triggered, this, [this] {
        showPart(0, 0);
        setFocus(Qt::OtherFocusReason);
    });
    connect(markAfter_, &QAction::triggered, this, [this] {
        const std::size_t size = before_.size() + static_cast<std::size_t>(text().size()) + after_.size();
        showPart(size, size);
        setFocus(Qt::OtherFocusReason);
    });
    connect(this, &QLineEdit::textChanged, this, &TextBox::textEdited);
    auto moved = [this] {
        if (!settingText_)
            wholeSelected_ = false;
    };
    connect(this, &QLineEdit::selectionChanged, this, moved);
    connect(this, &QLineEdit::cursorPositionChanged, this, moved);
}

void TextBox::setBytes(std::string_view bytes)
{
    replaced_.clear();
    restored_.clear();
    if (bytes.size() <= kShown && !isShownInPart()) {
        setText(ToDisplay(bytes));  // reports changed() through textEdited
        return;
    }
    // A long text, or one that replaces a long text: the box alone can't
    // tell whether the whole text changed.
    const std::size_t oldSize = before_.size() + static_cast<std::size_t>(text().size()) + after_.size();
    const bool same = oldSize == bytes.size() && this->bytes() == bytes;
    {
        QScopedValueRollback<bool> program(settingText_, true);
        const std::size_t start = bytes.size() > kShown ? bytes.size() - kShown : 0;
        Keep(before_, bytes.substr(0, start));
        after_.clear();
        setText(ToDisplay(bytes.substr(start)));
        shown_ = text();
        wholeSelected_ = false;
    }
    updateMarks();
    if (!same)
        emit changed();
}

std::string TextBox::bytes() const
{
    // The box takes only the code page's characters, so this always converts.
    const std::string shown = FromDisplay(text()).value_or(std::string());
    if (!isShownInPart())
        return shown;
    std::string whole;
    whole.reserve(before_.size() + shown.size() + after_.size());
    AdviseLargePages(whole.data(), whole.capacity());
    whole.append(before_).append(shown).append(after_);
    return whole;
}

bool TextBox::holds(std::string_view bytes) const
{
    // Each of the code page's characters is one byte.
    const auto shown = static_cast<std::size_t>(text().size());
    if (before_.size() + shown + after_.size() != bytes.size() || !bytes.starts_with(before_) ||
        !bytes.ends_with(after_))
        return false;
    return FromDisplay(text()) == bytes.substr(before_.size(), shown);
}

QString TextBox::wholeText() const
{
    return isShownInPart() ? ToDisplay(bytes()) : text();
}

void TextBox::selectWhole()
{
    selectAll();
    wholeSelected_ = true;
}

void TextBox::showPart(std::size_t start, std::size_t cursor)
{
    showStretch(bytes(), start, cursor);
}

void TextBox::showStretch(const std::string &whole, std::size_t start, std::size_t cursor)
{
    start = std::min(start, whole.size() > kShown ? whole.size() - kShown : 0);
    const std::size_t end = std::min(whole.size(), start + kShown);
    {
        QScopedValueRollback<bool> program(settingText_, true);
        Keep(before_, std::string_view(whole).substr(0, start));
        Keep(after_, std::string_view(whole).substr(end));
        setText(ToDisplay(std::string_view(whole).substr(start, end - start)));
        setCursorPosition(static_cast<int>(std::clamp(cursor, start, end) - start));
        shown_ = text();
        wholeSelected_ = false;
    }
    // Another stretch: the box's undo history went with the one before.
    replaced_.clear();
    restored_.clear();
    updateMarks();
}

void TextBox::textEdited()
{
    if (settingText_)
        return;
    if (undoing_) {
        if (!replaced_.empty() && !isShownInPart() && text() == replaced_.back().shown) {
            // Undo gave back the stretch that an edit replaced the whole
            // long text by: the parts around it come back with it.
            Replaced &r = replaced_.back();
            before_ = std::move(r.before);
            after_ = std::move(r.after);
            restored_.push_back({std::move(r.shown), {}, {}});
            replaced_.pop_back();
        } else if (!restored_.empty() && isShownInPart() && shown_ == restored_.back().shown) {
            // Redo of that edit: the whole text is replaced again.
            Replaced &r = restored_.back();
            r.before = std::move(before_);
            r.after = std::move(after_);
            before_.clear();
            after_.clear();
            replaced_.push_back(std::move(r));
            restored_.pop_back();
        }
    } else {
        if (wholeSelected_ && isShownInPart()) {
            // Typed, pasted or deleted over the whole text: the parts not
            // shown were selected too.
            replaced_.push_back({shown_, std::move(before_), std::move(after_)});
            before_.clear();
            after_.clear();
        }
        restored_.clear();
    }
    wholeSelected_ = false;
    shown_ = text();
    updateMarks();
    emit changed();
    // A text pasted in, or one typed into a box that held a shorter one,
    // may be long: once this change is over, the box shows a stretch of it.
    if (text().size() > 2 * kShownChars && !reshowPending_) {
        reshowPending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                reshowPending_ = false;
                if (text().size() > 2 * kShownChars) {
                    const std::size_t cursor = before_.size() + static_cast<std::size_t>(cursorPosition());
                    showPart(cursor - std::min(cursor, kShown / 2), cursor);
                }
            },
            Qt::QueuedConnection);
    }
}

bool TextBox::pasteLong()
{
    const QString clip = QGuiApplication::clipboard()->text();
    if (isReadOnly() || clip.size() <= kShownChars)
        return false;
    // Past the box, which would lay all of it out once: into the whole text
    // at the cursor or over the selection, as the box pastes, and the
    // stretch that ends where the pasted text ends is shown.
    const std::optional<std::string> pasted = FromDisplay(clip);
    if (!pasted)
        return true;  // the box refuses what the code page can't hold
    std::string whole = bytes();
    std::size_t from = before_.size() + static_cast<std::size_t>(cursorPosition());
    std::size_t to = from;
    if (wholeSelected_) {
        from = 0;
        to = whole.size();
    } else if (hasSelectedText()) {
        from = before_.size() + static_cast<std::size_t>(selectionStart());
        to = from + static_cast<std::size_t>(selectionLength());
    }
    whole.replace(from, to - from, *pasted);
    const std::size_t cursor = from + pasted->size();
    showStretch(whole, cursor - std::min(cursor, kShown / 2), cursor);
    emit changed();
    return true;
}

void TextBox::copyWhole()
{
    QGuiApplication::clipboard()->setText(wholeText());
}

void TextBox::undoRedo(bool redo)
{
    QScopedValueRollback<bool> history(undoing_, true);
    if (redo)
        this->redo();
    else
        undo();
}

void TextBox::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
        QScopedValueRollback<bool> history(undoing_, true);
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (event->matches(QKeySequence::Paste) && pasteLong()) {
        event->accept();
        return;
    }
    if (!isShownInPart()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectWhole();
        event->accept();
        return;
    }
    if (wholeSelected_ && (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut))) {
        copyWhole();
        if (event->matches(QKeySequence::Cut) && !isReadOnly())
            del();
        event->accept();
        return;
    }
    // Keys that go past either end of the stretch shown bring the next
    // stretch into the box first, half of it overlapping this one.
    const std::size_t from = before_.size();
    const auto cursor = static_cast<std::size_t>(cursorPosition());
    const auto length = static_cast<std::size_t>(text().size());
    const bool atStart = cursor == 0 && !hasSelectedText() && !before_.empty();
    const bool atEnd = cursor == length && !hasSelectedText() && !after_.empty();
    switch (event->key()) {
    case Qt::Key_Home:
        if (!before_.empty())
            showPart(0, 0);
        break;
    case Qt::Key_End:
        if (!after_.empty()) {
            const std::size_t size = from + length + after_.size();
            showPart(size, size);
        }
        break;
    case Qt::Key_Left:
    case Qt::Key_Backspace:
        if (atStart)
            showPart(from - std::min(from, kShown / 2), from);
        break;
    case Qt::Key_Right:
    case Qt::Key_Delete:
        if (atEnd)
            showPart(from + kShown / 2, from + length);
        break;
    default:
        break;
    }
    QLineEdit::keyPressEvent(event);
}

void TextBox::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu's commands, as their keys do them. Each is found by the
    // object name later Qt versions give it, else by its text (Qt 6.4 names
    // none of them; the program loads no translation of Qt's texts).
    auto redirect = [menu](const char *name, const char *text, auto command) {
        QAction *found = menu->findChild<QAction *>(QString::fromLatin1(name));
        for (QAction *action : menu->actions())
            if (!found && action->text().section(u'\t', 0, 0).remove(u'&') == QLatin1String(text))
                found = action;
        if (found) {
            disconnect(found, &QAction::triggered, nullptr, nullptr);
            connect(found, &QAction::triggered, menu, command);
        }
    };
    redirect("edit-undo", "Undo", [this] { undoRedo(false); });
    redirect("edit-redo", "Redo", [this] { undoRedo(true); });
    redirect("edit-paste", "Paste", [this] {
        if (!pasteLong())
            paste();
    });
    if (isShownInPart()) {
        redirect("select-all", "Select All", [this] { selectWhole(); });
        if (wholeSelected_) {
            redirect("edit-copy", "Copy", [this] { copyWhole(); });
            redirect("edit-cut", "Cut", [this] {
                copyWhole();
                del();
            });
        }
    }
    const int position = event->reason() == QContextMenuEvent::Mouse ? cursorPositionAt(event->pos()) : cursorPosition();
    emit contextMenuOpening(menu, position);
    menu->popup(event->globalPos());
}

void TextBox::setMisspelled(std::vector<WordSpan> words)
{
    if (words.empty() && misspelled_.empty())
        return;
    misspelled_ = std::move(words);
    // A line edit draws the formats an input method gives its text, placed
    // from the cursor; no text is given, so nothing else changes.
    QTextCharFormat wavy;
    wavy.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    wavy.setUnderlineColor(Qt::red);
    QList<QInputMethodEvent::Attribute> attributes;
    const int cursor = cursorPosition();
    for (const WordSpan &w : misspelled_)
        attributes.append({QInputMethodEvent::TextFormat, static_cast<int>(w.start) - cursor,
                           static_cast<int>(w.length), wavy});
    QInputMethodEvent formats(QString(), attributes);
    inputMethodEvent(&formats);
}

const WordSpan *TextBox::misspelledAt(int position) const
{
    const auto at = static_cast<std::size_t>(std::max(position, 0));
    for (const WordSpan &w : misspelled_)
        if (at >= w.start && at <= w.start + w.length)
            return &w;
    return nullptr;
}

void TextBox::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // Tab into the box selects all of it: the whole text.
    if (hasSelectedText() && selectionStart() == 0 && selectionLength() == text().size())
        wholeSelected_ = true;
}

void TextBox::dragEnterEvent(QDragEnterEvent *event)
{
    // A text dropped goes where it is dropped, not over the whole text.
    wholeSelected_ = false;
    QLineEdit::dragEnterEvent(event);
}

void TextBox::updateMarks()
{
    if (!isShownInPart() && actions().isEmpty())
        return;  // a text held whole, as it was
    const std::size_t size = before_.size() + static_cast<std::size_t>(text().size()) + after_.size();
    const QString whole = QStringLiteral("Only part of this text is shown: it is %1 characters long. ")
                              .arg(QLocale().toString(static_cast<qulonglong>(size)));
    auto show = [this](QAction *mark, bool visible, ActionPosition position) {
        const bool shown = actions().contains(mark);
        if (visible && !shown)
            addAction(mark, position);
        else if (!visible && shown)
            removeAction(mark);
    };
    markBefore_->setToolTip(whole + QStringLiteral("Home, or a click here, shows its beginning."));
    markAfter_->setToolTip(whole + QStringLiteral("End, or a click here, shows its end."));
    show(markBefore_, !before_.empty(), LeadingPosition);
    show(markAfter_, !after_.empty(), TrailingPosition);
}

}  // namespace halvorn
