// The main window as it starts: layout, menus, initial state, resizing.

#include "TestPrompts.h"

#include <QAccessible>

#include <QAction>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

using namespace halvorn;

// Drives a real main window through Qt Test and compares its widgets with fixed captions, pixel
// positions and states. Qt Test runs the private slots in the order they are declared; a slot
// ending in _data fills a table first, and its namesake then runs once for each row. The tests
// share no state: each one builds its own WindowFixture, reaches the window's widgets through it
// and drops it on return. So a test that needs an open translation has to trigger File New itself.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void startsEmptyWithTheGridFocused();
    void controlsSitWhereTheLayoutPutsThem_data();
    void controlsSitWhereTheLayoutPutsThem();
    void labelsFitBesideTheirBoxes();
    void menusHoldTheirItems();
    void tabCyclesTheControlsInOrder();
    void resizingKeepsAnchorsAndHalves_data();
    void resizingKeepsAnchorsAndHalves();
    void refusesToShrinkBelowTheMinimum();
    void closesAtOnceWithNothingUnsaved();
    void controlsHaveAccessibleNames();
};

void TestMainWindow::startsEmptyWithTheGridFocused()
{
    WindowFixture f;
    QCOMPARE(f.window.windowTitle(), kAppTitle);
    // The client area without the menu bar. It agrees with the layout table below: the edit panel
    // starts at 622 and is 39 high, which ends at 661.
    QCOMPARE(f.window.centralWidget()->size(), QSize(886, 661));
    QCOMPARE(f.focus(), f.window.sgTranslation);
    QVERIFY(f.window.Entries.empty());
    QCOMPARE(f.window.sgTranslation->rowCount(), 2);  // header and one empty row
    // The grid counts its header as row 0 but the model does not, so model row 0 is the empty row
    // under the header. A cell without a value also reads as an empty string here.
    QCOMPARE(f.window.sgTranslation->model()->data(f.window.sgTranslation->model()->index(0, 0)).toString(),
             QString());
    QVERIFY(!f.window.ebxLanguage->isEnabled());
    QVERIFY(!f.window.ebxAuthor->isEnabled());
    QVERIFY(!f.window.ebxTranslated->isEnabled());
    // Enabled but read-only, so this box can still take the focus while the other three are off.
    QVERIFY(f.window.ebxEnglish->isEnabled());
    QVERIFY(f.window.ebxEnglish->isReadOnly());
    QVERIFY(!f.window.mnuFileSave->isEnabled());
    QVERIFY(!f.window.mnuFileSaveAs->isEnabled());
    QVERIFY(!f.window.Modified);
    QVERIFY(f.window.FileName.isEmpty());
}

void TestMainWindow::controlsSitWhereTheLayoutPutsThem_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    // Positions are relative to the parent widget, so a box inside a panel counts from that
    // panel's corner.
    QTest::newRow("ebxLanguage") << "ebxLanguage" << QRect(64, 8, 193, 21);
    QTest::newRow("ebxAuthor") << "ebxAuthor" << QRect(336, 8, 249, 21);
    QTest::newRow("sgTranslation") << "sgTranslation" << QRect(8, 40, 871, 578);
    QTest::newRow("pnlEdit") << "pnlEdit" << QRect(0, 622, 886, 39);
    // The panel's resize handler splits it in halves as soon as it is shown.
    QTest::newRow("pnlEnglish") << "pnlEnglish" << QRect(1, 1, 443, 37);
    // With the edit panel 886 wide, the left half takes 886 / 2 = 443 from x = 1. This one starts
    // at 444 and gets the remaining 886 - 2 - 443 = 441.
    QTest::newRow("Panel2") << "Panel2" << QRect(444, 1, 441, 37);
    QTest::newRow("ebxEnglish") << "ebxEnglish" << QRect(48, 8, 380, 21);
    QTest::newRow("ebxTranslated") << "ebxTranslated" << QRect(64, 8, 369, 21);
}

void TestMainWindow::controlsSitWhereTheLayoutPutsThem()
{
    QFETCH(QString, name);
    QFETCH(QRect, place);
    WindowFixture f;
    auto *control = f.window.findChild<QWidget *>(name);
    // The lookup goes by object name and gives null when nothing matches; the check returns from
    // the test before the pointer is used.
    QVERIFY(control);
    QCOMPARE(control->geometry(), place);
}

void TestMainWindow::labelsFitBesideTheirBoxes()
{
    WindowFixture f;
    struct {
        QLabel *label;
        QString text;
        QPoint at;
        QWidget *box;
    } rows[] = {
        {f.window.Label3, "Language:", {8, 12}, f.window.ebxLanguage},
        {f.window.Label4, "Author:", {296, 12}, f.window.ebxAuthor},
        {f.window.Label2, "Translated:", {4, 11}, f.window.ebxTranslated},
        {f.window.Label1, "English:", {8, 11}, f.window.ebxEnglish},
    };
    for (const auto &row : rows) {
        QCOMPARE(row.label->text(), row.text);
        QCOMPARE(row.label->pos(), row.at);
        QVERIFY2(row.label->width() >= row.label->fontMetrics().horizontalAdvance(row.text),
                 qPrintable(row.text + " is clipped"));
        // right() is the last pixel column inside the label, so touching the box is allowed but
        // overlapping is not. "Translated:" starts at 4 with its box at 64, which leaves it at
        // most 60 pixels.
        QVERIFY2(row.label->geometry().right() < row.box->x(), qPrintable(row.text + " runs into its box"));
    }
}

void TestMainWindow::menusHoldTheirItems()
{
    WindowFixture f;
    // Each item as "caption=name", "-" for a separator, "!" and the key
    // for a shortcut.
    auto describe = [](QMenu *menu) {
        QStringList items;
        for (QAction *a : menu->actions())
            items << (a->isSeparator() ? QStringLiteral("-") : a->text() + "=" + a->objectName()) +
                         (a->shortcut().isEmpty() ? "" : "!" + a->shortcut().toString());
        // Save gives "&Save=mnuFileSave!Ctrl+S". An action without an object name ends at the
        // equals sign, as "&Spelling=" does.
        return items;
    };
    QStringList titles;
    for (QAction *title : f.window.mnuMain->actions())
        titles << title->text();
    QCOMPARE(titles, QStringList({"File", "Edit", "Sort", "Help"}));
    QCOMPARE(describe(f.window.mnuEdit),
             QStringList({"&Find...=mnuEditFind!Ctrl+F", "Find &Next=mnuEditFindNext!F3",
                          "Find &Previous=mnuEditFindPrevious!Shift+F3", "-",
                          "Next &Untranslated=mnuEditNextUntranslated!F4",
                          "Previous Un&translated=mnuEditPreviousUntranslated!Shift+F4", "-", "&Spelling=", "-",
                          "Next Pro&blem=mnuEditNextProblem!F8", "Previous Prob&lem=mnuEditPreviousProblem!Shift+F8", "-",
                          "Su&ggestions=", "Fill from Translation &Memory=mnuEditFillFromMemory"}));
    QCOMPARE(describe(f.window.mnuFile),
             QStringList({"&New Translation File=mnuFileNew!Ctrl+N", "-",
                          "&Open Translation File...=mnuFileOpen!Ctrl+O", "-", "&Save=mnuFileSave!Ctrl+S",
                          "Save &As...=mnuFileSaveAs!Ctrl+Shift+S", "-", "E&xit=mnuFileExit!Ctrl+Q"}));
    QCOMPARE(describe(f.window.mnuSort),
             QStringList({"By English=mnuSortByEnglish", "By Translated=mnuSortByTranslated"}));
    QCOMPARE(describe(f.window.mnuHelp), QStringList({"&About...=mnuHelpAbout"}));
}

void TestMainWindow::tabCyclesTheControlsInOrder()
{
    WindowFixture f;
    f.window.mnuFileNew->trigger();  // enables every box
    // Tab passes over disabled widgets, so the boxes must be enabled before the walk starts from
    // the grid.
    f.window.sgTranslation->setFocus(Qt::TabFocusReason);
    QWidget *expected[] = {f.window.ebxLanguage, f.window.ebxAuthor, f.window.ebxTranslated, f.window.ebxEnglish,
                           f.window.sgTranslation, f.window.ebxLanguage};
    for (QWidget *next : expected) {
        // The key goes to whichever widget has the focus now, so each step starts where the last
        // one ended. The fifth Tab returns to the grid and the sixth must leave it again, not move
        // between its cells.
        QTest::keyClick(f.focus(), Qt::Key_Tab);
        QCOMPARE(f.focus(), next);
    }
}

void TestMainWindow::resizingKeepsAnchorsAndHalves_data()
{
    QTest::addColumn<QSize>("client");
    QTest::newRow("larger") << QSize(1001, 777);
    // 887 / 2 rounds down to 443, so the right half gets 887 - 2 - 443 = 442.
    QTest::newRow("odd widths") << QSize(887, 600);
    QTest::newRow("smallest") << TfrmMain::kMinClientSize;
}

void TestMainWindow::resizingKeepsAnchorsAndHalves()
{
    QFETCH(QSize, client);
    WindowFixture f;
    const int menu = f.window.mnuMain->height();
    // resize() sets the size of the whole window, so the menu bar's height is added to reach the
    // wanted client height.
    f.window.resize(client.width(), client.height() + menu);
    // Waits for the new size to reach the central widget; the geometry checks below depend on it.
    QTRY_COMPARE(f.window.centralWidget()->size(), client);

    TranslationGrid *grid = f.window.sgTranslation;
    // The 15 is 8 pixels at the left and 7 at the right. The 83 is 40 above, the 39 of the edit
    // panel and a gap of 4.
    QCOMPARE(grid->geometry(), QRect(8, 40, client.width() - 15, client.height() - 83));
    QCOMPARE(grid->columnWidth(0), grid->width() / 2);
    QCOMPARE(grid->columnWidth(1), grid->width() / 2);
    QCOMPARE(f.window.pnlEdit->geometry(), QRect(0, client.height() - 39, client.width(), 39));
    QCOMPARE(f.window.pnlEnglish->width(), f.window.pnlEdit->width() / 2);
    QCOMPARE(f.window.Panel2->width(), f.window.pnlEdit->width() - 2 - f.window.pnlEnglish->width());
    QCOMPARE(f.window.Panel2->x(), 1 + f.window.pnlEnglish->width());
    // Boxes anchored to the right keep their distance to their panel's edge.
    QCOMPARE(f.window.pnlEnglish->width() - f.window.ebxEnglish->geometry().right() - 1, 15);
    // right() is x + width - 1, hence the extra 1: at the starting size, 441 - (64 + 369 - 1) - 1
    // = 8.
    QCOMPARE(f.window.Panel2->width() - f.window.ebxTranslated->geometry().right() - 1, 8);
}

void TestMainWindow::refusesToShrinkBelowTheMinimum()
{
    WindowFixture f;
    f.window.resize(300, 200);
    // An exact match shows that width and height both stop at the minimum.
    QCOMPARE(f.window.centralWidget()->size(), TfrmMain::kMinClientSize);
}

void TestMainWindow::closesAtOnceWithNothingUnsaved()
{
    WindowFixture f;
    f.window.mnuFileExit->trigger();
    QVERIFY(!f.window.isVisible());
    // A window that closed after asking would pass the check above, so the recorded questions are
    // checked too.
    QVERIFY(f.prompts.questions.isEmpty());
}

void TestMainWindow::controlsHaveAccessibleNames()
{
    WindowFixture f;
    QCOMPARE(f.window.sgTranslation->accessibleName(), QString("Translations"));
    QCOMPARE(f.window.ebxLanguage->accessibleName(), QString("Language"));
    QCOMPARE(f.window.ebxAuthor->accessibleName(), QString("Author"));
    QCOMPARE(f.window.ebxTranslated->accessibleName(), QString("Translated"));
    QCOMPARE(f.window.ebxEnglish->accessibleName(), QString("English"));

    // A screen reader hears the column names; the header row stays blank.
    f.window.mnuFileNew->trigger();
    QAccessibleInterface *grid = QAccessible::queryAccessibleInterface(f.window.sgTranslation);
    QVERIFY(grid);
    QStringList headers;
    for (int i = 0; i < grid->childCount(); ++i) {
        QAccessibleInterface *child = grid->child(i);
        // The grid's children include its cells as well, so the role picks out the column headers;
        // a missing child is skipped.
        if (child && child->role() == QAccessible::ColumnHeader)
            headers << child->text(QAccessible::Name);
    }
    QCOMPARE(headers, QStringList({"English", "Translation"}));
    const QAbstractItemModel *model = f.window.sgTranslation->model();
    for (int column : {0, 1})
        QCOMPARE(model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(), QString());
}

// The Q_OBJECT class is defined in a source file, so its moc output has to be included here for
// the program to link.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
