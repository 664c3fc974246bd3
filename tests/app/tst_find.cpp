// Finding texts and the next untranslated one: the Edit keys pressed in the
// window, the Find window's own controls, and the case fold of each code page.

#include "TestPrompts.h"

#include "CodePage.h"
#include "DisplayText.h"
#include "Find.h"
#include "Placeholders.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

using namespace halvorn;

Q_DECLARE_METATYPE(halvorn::SearchColumns)

namespace {

// True once the window holds the keyboard. (A window's platform window
// counts as active while a window it owns is active, and the other way
// round, so that is not asked.)
bool WaitActive(QWidget *window)
{
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; });
}

// Bytes in the code page (CP1252 here) from UTF-8 source text.
std::string Cp(const char *utf8)
{
    return FromDisplay(QString::fromUtf8(utf8)).value();
}

// Rows 2 and 4 are untranslated; row 8 has no English text, so there is
// nothing to translate in it.
TEntryList SmallDocument()
{
    return {
        {"Add file", Cp("Datei hinzufügen")},  // 1
        {"Cancel", ""},                          // 2
        {"Delete {0}?", Cp("{0} löschen?")},     // 3
        {"Open file", ""},                       // 4
        {"Save", "Speichern"},                   // 5
        {"Settings", "Einstellungen"},           // 6
        {Cp("Café menu"), Cp("Menü des Cafés")},  // 7
        {"", ""},                                // 8
    };
}

// A window with SmallDocument() in its grid, row 1 current and the focus in
// the translation box.
struct FindFixture : WindowFixture {
    explicit FindFixture(TEntryList entries = SmallDocument())
    {
        window.Entries = std::move(entries);
        window.RefreshGrid();
        if (focus() != window.ebxTranslated)
            qFatal("the translation box did not take the focus");
    }

    // A key pressed wherever the keyboard focus is; to the window itself
    // when no control holds it.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(focus() ? focus() : static_cast<QWidget *>(&window), key, modifiers);
    }
    // Moves from the translation box, with Ctrl+Home and Down, to a row.
    void goTo(int row)
    {
        QTest::keyClick(window.ebxTranslated, Qt::Key_Home, Qt::ControlModifier);
        for (int r = 1; r < row; ++r)
            QTest::keyClick(window.ebxTranslated, Qt::Key_Down);
        if (this->row() != row)
            qFatal("could not reach row %d", row);
    }
    // Ctrl+F, the word typed, the column and the case chosen with the mouse.
    void setUpFind(const QString &word, SearchColumns columns = SearchColumns::Both, bool matchCase = false)
    {
        press(Qt::Key_F, Qt::ControlModifier);
        TfrmFind *find = window.frmFind;
        if (!find || !WaitActive(find))
            qFatal("Ctrl+F did not bring up the Find window");
        type(find->ebxFindWhat, word);  // the old text is selected: typed over
        QRadioButton *look = columns == SearchColumns::English      ? find->rbEnglish
                             : columns == SearchColumns::Translated ? find->rbTranslated
                                                                    : find->rbBoth;
        QTest::mouseClick(look, Qt::LeftButton);
        if (find->chkMatchCase->isChecked() != matchCase)
            QTest::mouseClick(find->chkMatchCase, Qt::LeftButton);
    }
    // Escape closes the Find window; the main window takes the keyboard back.
    void closeFind()
    {
        QTest::keyClick(window.frmFind->ebxFindWhat, Qt::Key_Escape);
        if (window.frmFind->isVisible() || !WaitActive(&window))
            qFatal("Escape did not close the Find window");
    }
    // The row's place on the screen, across the whole grid.
    QRect rowOnScreen(int row) const
    {
        const TranslationGrid *grid = window.sgTranslation;
        const QRect cell = grid->visualRect(grid->model()->index(row - 1, 0));
        return {grid->viewport()->mapToGlobal(QPoint(0, cell.top())), QSize(grid->viewport()->width(), cell.height())};
    }
    bool rowFullyVisible(int row) const
    {
        const TranslationGrid *grid = window.sgTranslation;
        const QRect cell = grid->visualRect(grid->model()->index(row - 1, 0));
        return grid->viewport()->rect().contains(cell);
    }
    // The row as a keyboard move leaves it: shown in both boxes, with the
    // main window's focus in the translation box.
    void verifyShown(int expected) const
    {
        QCOMPARE(row(), expected);
        QCOMPARE(english(), ToDisplay(window.Entries[expected - 1].English));
        QCOMPARE(translated(), ToDisplay(window.Entries[expected - 1].Translated));
        QCOMPARE(window.focusWidget(), window.ebxTranslated);
        QVERIFY(rowFullyVisible(expected));
    }
};

}  // namespace

class TestFind : public QObject {
    Q_OBJECT
private slots:
    void findWithTheKeys_data();
    void findWithTheKeys();
    void findWindowControls();
    void notFoundBoxReturnsToTheFindWindow();
    void findWindowKeepsOffTheCurrentRow();
    void findScrollsARowFarAwayIntoView();
    void untranslated_data();
    void untranslated();
    void everyTextTranslated();
    void droppedPlaceholderStopsTheMove_data();
    void droppedPlaceholderStopsTheMove();
    void findBeforeAnythingToFindAsksWhat();
    void caseFoldOfEachCodePage_data();
    void caseFoldOfEachCodePage();
};

void TestFind::findWithTheKeys_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<SearchColumns>("columns");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("backward");  // Shift+F3, else F3
    QTest::addColumn<int>("expected");   // 0: nothing found
    const auto E = SearchColumns::English, T = SearchColumns::Translated, B = SearchColumns::Both;
    QTest::newRow("English, next") << "file" << E << false << 1 << false << 4;
    QTest::newRow("English, wraps round") << "add" << E << false << 4 << false << 1;
    QTest::newRow("English, previous") << "file" << E << false << 4 << true << 1;
    QTest::newRow("English, previous wraps round") << "settings" << E << false << 2 << true << 6;
    QTest::newRow("English skips translations") << "speichern" << E << false << 1 << false << 0;
    QTest::newRow("translation") << "EIN" << T << false << 1 << false << 6;
    QTest::newRow("translation skips English") << "save" << T << false << 1 << false << 0;
    QTest::newRow("both, English") << "save" << B << false << 1 << false << 5;
    QTest::newRow("both, translation") << "speichern" << B << false << 2 << false << 5;
    QTest::newRow("only match on the current row") << "datei" << T << false << 1 << false << 1;
    QTest::newRow("case ignored") << "SETT" << E << false << 1 << false << 6;
    QTest::newRow("case matched") << "sett" << E << true << 1 << false << 0;
    QTest::newRow("case matched, same case") << "Sett" << E << true << 1 << false << 6;
    QTest::newRow("case ignored beyond ASCII") << QString::fromUtf8("LÖSCHEN") << B << false << 5 << false << 3;
    QTest::newRow("case matched beyond ASCII") << QString::fromUtf8("MENÜ") << B << true << 1 << false << 0;
    QTest::newRow("É and é") << QString::fromUtf8("CAFÉ") << E << false << 1 << true << 7;
    QTest::newRow("placeholder") << "{0}" << B << false << 1 << false << 3;
    QTest::newRow("no such text") << "Zebra" << B << false << 3 << false << 0;
}

void TestFind::findWithTheKeys()
{
    QFETCH(QString, word);
    QFETCH(SearchColumns, columns);
    QFETCH(bool, matchCase);
    QFETCH(int, start);
    QFETCH(bool, backward);
    QFETCH(int, expected);
    FindFixture f;
    f.setUpFind(word, columns, matchCase);
    f.closeFind();
    f.goTo(start);
    const TEntryList before = f.window.Entries;

    QTest::keyClick(f.window.ebxTranslated, Qt::Key_F3, backward ? Qt::ShiftModifier : Qt::NoModifier);
    QVERIFY(f.prompts.errors.isEmpty());
    QCOMPARE(f.window.Entries, before);
    if (expected == 0) {
        QCOMPARE(f.prompts.messages.size(), 1);
        QCOMPARE(f.prompts.messages[0].text, "No text contains \"" + word + "\".");
        QCOMPARE(f.row(), start);
        QVERIFY(WaitActive(&f.window));
        QCOMPARE(f.focus(), f.window.ebxTranslated);
        return;
    }
    QVERIFY(f.prompts.messages.isEmpty());
    f.verifyShown(expected);
    QCOMPARE(f.focus(), f.window.ebxTranslated);
}

void TestFind::findWindowControls()
{
    FindFixture f;
    QTest::keyClick(f.window.ebxTranslated, Qt::Key_F, Qt::ControlModifier);
    TfrmFind *find = f.window.frmFind;
    QVERIFY(find);
    QVERIFY(WaitActive(find));
    QCOMPARE(find->windowTitle(), QString("Find"));
    QCOMPARE(find->parentWidget(), static_cast<QWidget *>(&f.window));
    QVERIFY(!find->isModal());
    QCOMPARE(f.focus(), find->ebxFindWhat);
    QVERIFY(find->rbBoth->isChecked());
    QVERIFY(!find->chkMatchCase->isChecked());
    QVERIFY(!find->btnFindNext->isEnabled());  // nothing typed yet
    QVERIFY(!find->btnFindPrevious->isEnabled());

    f.type(find->ebxFindWhat, "FILE");
    QVERIFY(find->btnFindNext->isEnabled());
    QTest::mouseClick(find->btnFindNext, Qt::LeftButton);
    f.verifyShown(4);
    QTest::mouseClick(find->btnFindNext, Qt::LeftButton);
    f.verifyShown(1);  // round the end
    QTest::mouseClick(find->btnFindPrevious, Qt::LeftButton);
    f.verifyShown(4);
    // The Find window stays at the front; Enter in its box finds the next.
    QCOMPARE(QApplication::activeWindow(), find);
    find->ebxFindWhat->setFocus();
    QTest::keyClick(find->ebxFindWhat, Qt::Key_Return);
    f.verifyShown(1);
    // The Edit keys work in the Find window too.
    QTest::keyClick(find->ebxFindWhat, Qt::Key_F4);
    f.verifyShown(2);

    // Match case, English only.
    QTest::mouseClick(find->chkMatchCase, Qt::LeftButton);
    QTest::mouseClick(find->btnFindNext, Qt::LeftButton);
    QCOMPARE(f.prompts.messages.size(), 1);
    QCOMPARE(f.prompts.messages[0].text, QString("No text contains \"FILE\"."));
    QCOMPARE(f.row(), 2);
    find->ebxFindWhat->selectAll();
    f.type(find->ebxFindWhat, "Datei");
    QTest::mouseClick(find->rbEnglish, Qt::LeftButton);
    QTest::mouseClick(find->btnFindNext, Qt::LeftButton);
    QCOMPARE(f.prompts.messages.size(), 2);
    QTest::mouseClick(find->rbTranslated, Qt::LeftButton);
    QTest::mouseClick(find->btnFindNext, Qt::LeftButton);
    f.verifyShown(1);
    QVERIFY(f.prompts.errors.isEmpty());

    // Close hides it; the main window has the keyboard again, in the box.
    QTest::mouseClick(find->btnClose, Qt::LeftButton);
    QVERIFY(!find->isVisible());
    QVERIFY(WaitActive(&f.window));
    QCOMPARE(f.focus(), f.window.ebxTranslated);
    // F3 goes on with what the window holds, without showing it.
    QTest::keyClick(f.window.ebxTranslated, Qt::Key_F4, Qt::ShiftModifier);
    f.verifyShown(4);
    QTest::keyClick(f.window.ebxTranslated, Qt::Key_F3);
    f.verifyShown(1);
    QVERIFY(!find->isVisible());
    // Ctrl+F brings it back as it was, its text selected for typing over.
    QTest::keyClick(f.window.ebxTranslated, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(WaitActive(find));
    QCOMPARE(find->ebxFindWhat->selectedText(), QString("Datei"));
    QVERIFY(find->rbTranslated->isChecked() && find->chkMatchCase->isChecked());
}

void TestFind::notFoundBoxReturnsToTheFindWindow()
{
    FindFixture f;
    f.window.setPrompts(nullptr);  // the real message boxes
    f.setUpFind("Zebra");
    TfrmFind *find = f.window.frmFind;
    QString shown;
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        shown = box->windowTitle() + ": " + box->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
    QTest::mouseClick(find->btnFindNext, Qt::LeftButton);
    QCOMPARE(shown, kAppTitle + ": No text contains \"Zebra\".");
    QVERIFY(WaitActive(find));
    QCOMPARE(f.focus(), find->btnFindNext);
    QCOMPARE(f.row(), 1);
}

void TestFind::findWindowKeepsOffTheCurrentRow()
{
    TEntryList entries;
    MergeEnglishStrings(entries);
    entries[11].Translated = "Zielwort";
    FindFixture f(std::move(entries));
    f.setUpFind("zielwort");
    TfrmFind *find = f.window.frmFind;
    const QRect target = f.rowOnScreen(12);
    QVERIFY(f.rowFullyVisible(12));
    // The Find window put right over row 12, which is on the screen already.
    find->move(find->x(), target.center().y() - find->frameGeometry().height() / 2);
    QVERIFY(find->frameGeometry().intersects(target));

    QTest::mouseClick(find->btnFindNext, Qt::LeftButton);
    f.verifyShown(12);
    QCOMPARE(f.rowOnScreen(12), target);  // the grid did not scroll
    QVERIFY(!find->frameGeometry().intersects(target));
    QVERIFY(find->screen()->availableGeometry().contains(find->frameGeometry()));
}

void TestFind::findScrollsARowFarAwayIntoView()
{
    TEntryList entries;
    MergeEnglishStrings(entries);
    entries[300].Translated = "Zielwort";
    FindFixture f(std::move(entries));
    QVERIFY(!f.rowFullyVisible(301));
    f.setUpFind("ZIELWORT");
    f.closeFind();
    QTest::keyClick(f.window.ebxTranslated, Qt::Key_F3);
    f.verifyShown(301);
    // The view dragged back to the top: finding the current row, the only
    // match, brings it into view again.
    f.window.sgTranslation->verticalScrollBar()->setValue(0);
    QVERIFY(!f.rowFullyVisible(301));
    QTest::keyClick(f.window.ebxTranslated, Qt::Key_F3);
    f.verifyShown(301);
    QVERIFY(f.prompts.messages.isEmpty());
    // And up again from the last row, round the end.
    f.goTo(344);
    QTest::keyClick(f.window.ebxTranslated, Qt::Key_F4);
    f.verifyShown(1);
}

void TestFind::untranslated_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("backward");  // Shift+F4, else F4
    QTest::addColumn<int>("expected");
    QTest::newRow("next") << 1 << false << 2;
    QTest::newRow("next after an untranslated row") << 2 << false << 4;
    QTest::newRow("next wraps round, past the row without English") << 4 << false << 2;
    QTest::newRow("previous") << 3 << true << 2;
    QTest::newRow("previous wraps round") << 2 << true << 4;
    QTest::newRow("previous from the last row") << 8 << true << 4;
}

void TestFind::untranslated()
{
    QFETCH(int, start);
    QFETCH(bool, backward);
    QFETCH(int, expected);
    FindFixture f;
    f.goTo(start);
    f.press(Qt::Key_F4, backward ? Qt::ShiftModifier : Qt::NoModifier);
    f.verifyShown(expected);
    QCOMPARE(f.focus(), f.window.ebxTranslated);
    QVERIFY(f.prompts.errors.isEmpty());
    QVERIFY(f.prompts.messages.isEmpty());
}

void TestFind::everyTextTranslated()
{
    TEntryList entries = SmallDocument();
    entries[1].Translated = "Abbrechen";
    entries[3].Translated = "Datei öffnen";
    FindFixture f(std::move(entries));
    f.goTo(3);
    for (auto modifiers : {Qt::NoModifier, Qt::ShiftModifier}) {
        QTest::keyClick(f.window.ebxTranslated, Qt::Key_F4, modifiers);
        QCOMPARE(f.row(), 3);
    }
    QCOMPARE(f.prompts.messages.size(), 2);
    for (const auto &m : f.prompts.messages) {
        QCOMPARE(m.caption, kAppTitle);
        QCOMPARE(m.text, QString("Every text is translated."));
    }

    // The text just emptied in the box counts at once: the current row is
    // the one left, found after going round.
    f.window.ebxTranslated->selectAll();
    QTest::keyClick(f.window.ebxTranslated, Qt::Key_Delete);
    f.window.ebxEnglish->setFocus();  // somewhere else in the window
    QTest::keyClick(f.window.ebxEnglish, Qt::Key_F4);
    QCOMPARE(f.row(), 3);
    QCOMPARE(f.prompts.messages.size(), 2);
    QCOMPARE(f.focus(), f.window.ebxTranslated);
}

void TestFind::droppedPlaceholderStopsTheMove_data()
{
    QTest::addColumn<QString>("action");
    for (const char *a : {"F3", "Shift+F3", "F4", "Shift+F4", "Find Next button", "Find Previous button"})
        QTest::newRow(a) << QString(a);
}

void TestFind::droppedPlaceholderStopsTheMove()
{
    QFETCH(QString, action);
    FindFixture f;
    f.setUpFind("file");
    TfrmFind *find = f.window.frmFind;
    f.closeFind();
    f.goTo(3);
    f.window.ebxTranslated->selectAll();
    f.type(f.window.ebxTranslated, QString::fromUtf8("löschen?"));  // "{0}" dropped
    const TEntryList before = f.window.Entries;

    if (action.endsWith("button")) {
        f.press(Qt::Key_F, Qt::ControlModifier);
        QVERIFY(WaitActive(find));
        QTest::mouseClick(action.startsWith("Find Next") ? find->btnFindNext : find->btnFindPrevious,
                          Qt::LeftButton);
    } else {
        const Qt::Key key = action.endsWith("F3") ? Qt::Key_F3 : Qt::Key_F4;
        QTest::keyClick(f.window.ebxTranslated, key,
                        action.startsWith("Shift") ? Qt::ShiftModifier : Qt::NoModifier);
    }
    QCOMPARE(f.prompts.errors.size(), 1);
    QCOMPARE(f.prompts.errors[0].text, ToDisplay(kParametersMismatch));
    QVERIFY(f.prompts.messages.isEmpty());
    QCOMPARE(f.row(), 3);
    QCOMPARE(f.window.Entries, before);
    QCOMPARE(f.translated(), QString::fromUtf8("löschen?"));
    // Back in the main window, in the box that needs mending.
    QVERIFY(WaitActive(&f.window));
    QCOMPARE(f.focus(), f.window.ebxTranslated);
}

void TestFind::findBeforeAnythingToFindAsksWhat()
{
    for (auto modifiers : {Qt::NoModifier, Qt::ShiftModifier}) {
        FindFixture f;
        QTest::keyClick(f.window.ebxTranslated, Qt::Key_F3, modifiers);
        QVERIFY(f.window.frmFind);
        QVERIFY(WaitActive(f.window.frmFind));
        QCOMPARE(f.focus(), f.window.frmFind->ebxFindWhat);
        QCOMPARE(f.row(), 1);
        QVERIFY(f.prompts.messages.isEmpty());
    }
}

void TestFind::caseFoldOfEachCodePage_data()
{
    // Each group folds to one byte; each pair stays apart.
    QTest::addColumn<QString>("codePage");
    QTest::addColumn<QStringList>("together");
    QTest::addColumn<QStringList>("apart");
    auto u = [](const char *utf8) { return QString::fromUtf8(utf8); };
    QTest::newRow("CP1252") << "CP1252" << QStringList{u("Aa"), u("Éé"), u("Œœ"), u("Šš"), u("Ÿÿ"), u("Žž")}
                            << QStringList{u("ßs"), u("µm"), u("Eé"), u("1!")};
    QTest::newRow("CP1250") << "CP1250" << QStringList{u("Łł"), u("Żż"), u("Ťť"), u("Őő"), u("Ąą")}
                            << QStringList{u("Lł"), u("Zż")};
    QTest::newRow("CP1251") << "CP1251" << QStringList{u("Яя"), u("Ёё"), u("Ўў"), u("Ґґ"), u("Qq")}
                            << QStringList{u("\xD0\x95" "e"), u("\xD0\xB5" "E")};  // Cyrillic and Latin e
    QTest::newRow("CP1253") << "CP1253" << QStringList{u("Σσς"), u("Άά"), u("Ωω")} << QStringList{u("Σs")};
    QTest::newRow("CP1254") << "CP1254" << QStringList{u("IiİıI"), u("Ğğ"), u("Şş")} << QStringList{u("Gğ")};
    QTest::newRow("CP1257") << "CP1257" << QStringList{u("Ėė"), u("Šš"), u("Ųų")} << QStringList{u("Eė")};
    QTest::newRow("CP1258") << "CP1258" << QStringList{u("Đđ"), u("Ơơ"), u("Ưư")} << QStringList{u("Dđ")};
    QTest::newRow("CP1255, no case") << "CP1255" << QStringList{u("Bb")} << QStringList{u("אב")};
    QTest::newRow("CP874, no case") << "CP874" << QStringList{u("Bb")} << QStringList{u("กข")};
}

void TestFind::caseFoldOfEachCodePage()
{
    QFETCH(QString, codePage);
    QFETCH(QStringList, together);
    QFETCH(QStringList, apart);
    const auto cp = CodePage::Load(codePage.toStdString());
    QVERIFY(cp);
    const ByteFold fold = CaseFold(*cp);
    auto folded = [&](QChar c) {
        const auto b = cp->fromUnicode(c.unicode());
        if (!b)
            qFatal("%s has no byte for U+%04X", qPrintable(codePage), unsigned(c.unicode()));
        return fold[*b];
    };
    for (const QString &group : together)
        for (QChar c : group)
            QVERIFY2(folded(c) == folded(group[0]), qPrintable(group));
    for (const QString &pair : apart)
        QVERIFY2(folded(pair[0]) != folded(pair[1]), qPrintable(pair));
    // A fold maps every byte into its own class, and the class's byte to itself.
    for (int b = 0; b < 256; ++b)
        QCOMPARE(fold[fold[b]], fold[b]);
}

QTEST_MAIN(TestFind)
#include "tst_find.moc"
