/*
 * Shows the entry list as a two-column table and turns mouse, key and wheel input into moves of
 * one current row. The model reads the entries through a reference whenever a cell is asked for,
 * so whoever changes the list has to call reload, translationChanged or marksChanged for the view
 * to follow. showCurrent brings currentRow_, the selection and the scroll position into step and
 * reports nothing; where a move is to be reported, rowClicked comes after it, so a receiver
 * already finds the new row in currentRow().
 */
#include "TranslationGrid.h"

#include "DisplayText.h"

#include <QHeaderView>
#include <QTextDocument>  // Qt::convertFromPlainText
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace halvorn {

TranslationModel::TranslationModel(const TEntryList &entries, QObject *parent)
    : QAbstractTableModel(parent), entries_(entries)
{
}

int TranslationModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // An empty document still shows one empty data row.
    return std::max<int>(1, static_cast<int>(entries_.size()));
}

int TranslationModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant TranslationModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    // problemsOf_ is empty until setMarks, and calling an empty std::function throws. The row test
    // keeps the blank row of an empty document from asking about an entry that isn't there.
    if ((role == Qt::DecorationRole || role == Qt::ToolTipRole) && index.column() == TranslationGrid::colTranslated &&
        problemsOf_ && row < entries_.size()) {
        const std::string *problems = problemsOf_(row);
        if (!problems)
            return {};
        if (role == Qt::DecorationRole)
            return sign_;
        // As plain text, whatever the translation quoted in it holds.
        return Qt::convertFromPlainText(QString::fromStdString(*problems), Qt::WhiteSpaceNoWrap);
    }
    if (role != Qt::DisplayRole)
        return {};
    // Row 0 exists even without entries, so it has to read as blank here, before entries_ is
    // indexed.
    if (row >= entries_.size())
        return QString();
    const TTranslationEntry &e = entries_[row];
    const std::string_view text = index.column() == TranslationGrid::colEnglish ? e.English : e.Translated;
    // Cut before the conversion, so a repaint converts at most 4096 bytes of a cell. substr clips
    // the count itself: a text of 10 bytes comes through whole.
    return ToDisplay(text.substr(0, TranslationGrid::kMaxCellChars));
}

QVariant TranslationModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The header row is always blank on screen; a screen reader names the
    // columns.
    if (role == Qt::DisplayRole)
        return QString();
    if (role == Qt::AccessibleTextRole && orientation == Qt::Horizontal)
        return section == TranslationGrid::colTranslated ? QStringLiteral("Translation") : QStringLiteral("English");
    return {};
}

void TranslationModel::reload()
{
    // The list has changed by now, so nothing happens between the two calls. The reset makes the
    // view drop its current index and selection, which is why TranslationGrid::reload calls
    // showCurrent afterwards.
    beginResetModel();
    endResetModel();
}

void TranslationModel::translationChanged(int entry)
{
    const QModelIndex cell = index(entry, TranslationGrid::colTranslated);
    emit dataChanged(cell, cell, {Qt::DisplayRole});
}

void TranslationModel::setMarks(const QIcon &sign, ProblemsOf problemsOf)
{
    sign_ = sign;
    problemsOf_ = std::move(problemsOf);
}

void TranslationModel::marksChanged(int first, int last)
{
    if (first > last)
        return;
    emit dataChanged(index(first, TranslationGrid::colTranslated), index(last, TranslationGrid::colTranslated),
                     {Qt::DecorationRole, Qt::ToolTipRole});
}

TranslationGrid::TranslationGrid(const TEntryList &entries, QWidget *parent)
    : QTableView(parent), model_(new TranslationModel(entries, this))
{
    setModel(model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Makes one unit of the scroll bar one row, which keyPressEvent counts on.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setShowGrid(true);
    setWordWrap(false);
    setTabKeyNavigation(false);
    setCornerButtonEnabled(false);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setAutoScroll(false);  // dragging with the button held moves the row, not the view

    verticalHeader()->hide();
    // A header's default minimum depends on style and font and can exceed kRowHeight;
    // visibleRowCount needs rows of exactly that height.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);

    QHeaderView *header = horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setFixedHeight(kRowHeight + 1);

    // setCurrentRow would return at once, as currentRow_ is 1 already, and leave no row selected.
    showCurrent(1);
}

void TranslationGrid::showCurrent(int row)
{
    currentRow_ = row;
    const QModelIndex index = model_->index(row - 1, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index, QAbstractItemView::EnsureVisible);
}

void TranslationGrid::setCurrentRow(int row)
{
    // rowCount() is at least 2, so the range is never empty, as std::clamp requires. With 3
    // entries, 9 becomes 3 and 0 becomes 1.
    row = std::clamp(row, 1, rowCount() - 1);
    if (row == currentRow_)
        return;
    showCurrent(row);
    emit rowClicked();
}

int TranslationGrid::visibleRowCount() const
{
    return std::max(0, viewport()->height() / kRowHeight);
}

void TranslationGrid::reload()
{
    model_->reload();
    // With row 5 current and 3 entries left, min(5, 3) picks row 3. An unchanged row is shown
    // again too, since the reset cleared its selection.
    showCurrent(std::min(currentRow_, rowCount() - 1));
}

int TranslationGrid::dataRowAt(const QPoint &pos) const
{
    const int row = rowAt(pos.y());
    return row < 0 ? 0 : row + 1;
}

void TranslationGrid::mousePressEvent(QMouseEvent *event)
{
    // Each press starts over: a right press during a left drag ends the drag, and the left release
    // then reports nothing.
    clickPending_ = false;
    // The press has already taken the focus, so the control that had it
    // checked its input; if that control kept the focus, the click is dropped.
    if (!hasFocus())
        return;
    if (event->button() != Qt::LeftButton)
        return;
    const int row = dataRowAt(event->position().toPoint());
    if (row < 1)
        return;
    clickPending_ = true;
    if (row != currentRow_)
        showCurrent(row);
}

void TranslationGrid::mouseMoveEvent(QMouseEvent *event)
{
    if (!clickPending_)
        return;
    const int row = dataRowAt(event->position().toPoint());
    if (row >= 1 && row != currentRow_)
        showCurrent(row);
}

void TranslationGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (!clickPending_ || event->button() != Qt::LeftButton)
        return;
    clickPending_ = false;
    emit rowClicked();
}

// Qt sends a double-click as press, release, double-click, release. With the flag down the last
// release finds nothing pending, so the pair reports one rowClicked, not two.
void TranslationGrid::mouseDoubleClickEvent(QMouseEvent *)
{
    // The second press of a double-click only takes the focus.
    clickPending_ = false;
}

QModelIndex TranslationGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const int last = model_->rowCount() - 1;
    const int current = currentRow_ - 1;
    switch (cursorAction) {
    case MoveLeft:
    case MovePrevious:
    case MoveUp:
        return model_->index(std::max(0, current - 1), 0);
    case MoveRight:
    case MoveNext:
    case MoveDown:
        return model_->index(std::min(last, current + 1), 0);
    case MoveHome:
        return model_->index(0, 0);
    case MoveEnd:
        return model_->index(last, 0);
    default:
        return QTableView::moveCursor(cursorAction, modifiers);
    }
}

void TranslationGrid::keyPressEvent(QKeyEvent *event)
{
    // Ctrl with Up or Down scrolls the view and leaves the row alone.
    if ((event->modifiers() & Qt::ControlModifier) && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        QScrollBar *bar = verticalScrollBar();
        bar->setValue(bar->value() + (event->key() == Qt::Key_Up ? -1 : 1));
        return;
    }
    // The base class moves the current index itself, through moveCursor; comparing before and
    // after finds the move. Model row 4 is grid row 5.
    const QModelIndex before = currentIndex();
    QTableView::keyPressEvent(event);
    const QModelIndex after = currentIndex();
    if (after.isValid() && after.row() + 1 != currentRow_) {
        showCurrent(after.row() + 1);
        emit rowClicked();
    } else if (before != after && before.isValid()) {
        showCurrent(currentRow_);  // keep the whole row selected
    }
}

void TranslationGrid::wheelEvent(QWheelEvent *event)
{
    if (!hasFocus()) {
        QTableView::wheelEvent(event);
        return;
    }
    // Only the sign of steps counts: a delta of 240 gives 2 but moves up one row. A delta of 60
    // divides to 0 and moves nothing, yet the event is accepted, so no parent scrolls instead.
    const int steps = event->angleDelta().y() / 120;
    event->accept();
    if (steps == 0)
        return;
    setCurrentRow(currentRow_ + (steps > 0 ? -1 : 1));
}

}  // namespace halvorn
