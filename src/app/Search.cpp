#include "Search.h"

#include "DisplayText.h"
#include "EditorDocument.h"
#include "Find.h"
#include "Main.h"
#include "TextBox.h"
#include "TranslationGrid.h"

#include <QApplication>
#include <QMenu>
#include <QScreen>

#include <algorithm>

namespace halvorn {

Search::Search(TfrmMain &window, EditorDocument &document) : QObject(&window), window_(window), document_(document) {}

void Search::find()
{
    TfrmFind *&frmFind = window_.frmFind;
    const bool first = !frmFind;
    if (first) {
        frmFind = new TfrmFind(&window_);
        // The Edit keys work in the Find window too.
        frmFind->addActions(window_.mnuEdit->actions());
        frmFind->addAction(window_.mnuEditNextMisspelling);
        connect(frmFind, &TfrmFind::findNext, &window_, &TfrmMain::mnuEditFindNextClick);
        connect(frmFind, &TfrmFind::findPrevious, &window_, &TfrmMain::mnuEditFindPreviousClick);
        // Closed, it hands the keyboard back to the main window.
        connect(frmFind, &QDialog::finished, &window_, [this] { window_.activateWindow(); });
    }
    frmFind->showAndFocus();
    if (first) {
        // At first over the grid's top right corner; its size is known
        // once it is shown.
        const TranslationGrid *grid = window_.sgTranslation;
        const QPoint corner = grid->mapToGlobal(QPoint(grid->width(), 0));
        QRect frame = frmFind->frameGeometry();
        frame.moveTopRight(corner + QPoint(-24, 24));
        placeFind(frame);
    }
    keepFindOffCurrentRow();
}

void Search::findText(SearchDirection direction)
{
    // Nothing to look for yet: ask what.
    const TfrmFind *frmFind = window_.frmFind;
    if (!frmFind || frmFind->findWhat().isEmpty()) {
        window_.mnuEditFindClick();
        return;
    }
    if (!mayLeaveRow())
        return;
    const QString what = frmFind->findWhat();
    // The box takes only the code page's characters, so this always converts.
    const std::string bytes = FromDisplay(what).value_or(std::string());
    const TextPattern word(bytes, frmFind->matchCase() ? IdentityFold() : SystemCaseFold());
    const auto current = static_cast<std::size_t>(window_.sgTranslation->currentRow() - 1);
    const auto found = FindText(document_.Entries, current, direction, word, frmFind->columns());
    if (!found) {
        showSearchMessage(QStringLiteral("No text contains \"%1\".").arg(what));
        return;
    }
    goToRow(static_cast<int>(*found) + 1);
}

void Search::findUntranslated(SearchDirection direction)
{
    if (!mayLeaveRow())
        return;
    const auto current = static_cast<std::size_t>(window_.sgTranslation->currentRow() - 1);
    const auto found = FindUntranslated(document_.Entries, current, direction);
    if (!found) {
        showSearchMessage(QStringLiteral("Every text is translated."));
        return;
    }
    goToRow(static_cast<int>(*found) + 1);
}

bool Search::mayLeaveRow()
{
    if (window_.ValidateTranslated())
        return true;
    window_.activateWindow();
    return false;
}

void Search::goToRow(int row)
{
    // As for Down: a different row is shown through the grid's click event.
    TranslationGrid *grid = window_.sgTranslation;
    grid->setCurrentRow(row);
    // The row may have been current already (the only match, found after
    // going round): it is still brought into view.
    grid->scrollTo(grid->model()->index(row - 1, 0));
    if (window_.ebxTranslated->isEnabled())
        window_.ebxTranslated->setFocus(Qt::OtherFocusReason);
    keepFindOffCurrentRow();
}

void Search::keepFindOffCurrentRow()
{
    TfrmFind *frmFind = window_.frmFind;
    if (!frmFind || !frmFind->isVisible())
        return;
    const TranslationGrid *grid = window_.sgTranslation;
    QWidget *viewport = grid->viewport();
    const QRect cell = grid->visualRect(grid->model()->index(grid->currentRow() - 1, 0));
    const QRect row(viewport->mapToGlobal(QPoint(0, cell.top())), QSize(viewport->width(), cell.height()));
    QRect frame = frmFind->frameGeometry();
    if (!frame.intersects(row))
        return;
    // Below the row if the screen has room there, else above it.
    const QRect area = frmFind->screen()->availableGeometry();
    const int gap = 2 * TranslationGrid::kRowHeight;
    frame.moveTop(row.bottom() + 1 + gap);
    if (frame.bottom() > area.bottom())
        frame.moveBottom(row.top() - 1 - gap);
    if (frame.top() < area.top())
        return;  // no place on the screen leaves the row free
    placeFind(frame);
}

void Search::placeFind(QRect frame)
{
    // Wholly on the screen where it fits, its top left corner first.
    TfrmFind *frmFind = window_.frmFind;
    const QRect area = frmFind->screen()->availableGeometry();
    frame.moveRight(std::min(frame.right(), area.right()));
    frame.moveBottom(std::min(frame.bottom(), area.bottom()));
    frame.moveLeft(std::max(frame.left(), area.left()));
    frame.moveTop(std::max(frame.top(), area.top()));
    frmFind->move(frame.topLeft());
}

void Search::showSearchMessage(const QString &text)
{
    // (isActiveWindow() would count the Find window as active along with
    // the main window, whose platform window owns it.)
    TfrmFind *frmFind = window_.frmFind;
    QWidget *from =
        frmFind && QApplication::activeWindow() == frmFind ? static_cast<QWidget *>(frmFind) : &window_;
    window_.prompts().showInformation(from, kAppTitle, text);
    // Back where the search started, to go on or try another word.
    from->activateWindow();
}

}  // namespace halvorn
