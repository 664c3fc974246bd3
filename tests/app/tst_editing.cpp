// Working in the window: the grid and its current row, typing with the
// placeholder check, keyboard moves, New and the two sorts.

#include "TestPrompts.h"

#include "DisplayText.h"
#include "EnglishStrings.h"
#include "Placeholders.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>

using namespace halvorn;

namespace {

// Used as a lookup key: rowOf must find exactly this English text in the catalogue. With two
// placeholders, one can be dropped to fail the check while the other is still there.
const std::string kTwoPlaceholders = "Set {0} watched by {1}?";

// A window holding a fresh document, with the focus in the translation box
// of the row whose English text is english.
struct EditingFixture : WindowFixture {
    // Tests that only need free typing pass "Add", which has no placeholder, so any translation of
    // it gets past the check.
    explicit EditingFixture(const std::string &english = kTwoPlaceholders)
    {
        // New has to come first, as it fills the list that rowOf searches. It leaves the focus in
        // the language box, so the click is what brings it to the translation box. A wrong focus
        // ends the run with qFatal: QVERIFY would merely return from this constructor and let the
        // test go on.
        window.mnuFileNew->trigger();
        clickRow(rowOf(english));
        if (focus() != window.ebxTranslated)
            qFatal("the translation box did not take the focus");
    }
    // Replaces the box's text the way a user does: select all, type.
    void retype(const QString &text)
    {
        // Delete empties the box before any typing, so the result doesn't depend on text having a
        // first character to replace the selection. Going through key events makes this an edit in
        // the focused box.
        window.ebxTranslated->selectAll();
        QTest::keyClick(window.ebxTranslated, Qt::Key_Delete);
        type(window.ebxTranslated, text);
    }
    // Rows count from 1 here because the header is row 0, while the model counts data rows from 0:
    // row 1 reads model index 0. Reading through the model tests what the grid shows, apart from
    // what Entries holds.
    QString cell(int row, int column) const
    {
        const auto *model = window.sgTranslation->model();
        return model->data(model->index(row - 1, column)).toString();
    }
};

// The expected content of a document right after New, built by merging the catalogue into an empty
// list. Tests compare it with Entries as a whole, so the order of the entries counts too.
TEntryList FreshDocument()
{
    TEntryList entries;
    MergeEnglishStrings(entries);
    return entries;
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data first, to supply the rows
// for its namesake. Every test builds its own fixture, and with it a new window, so no row, flag
// or recorded prompt carries over.
class TestEditing : public QObject {
    Q_OBJECT
private slots:
    void newGivesTheCatalogueSortedByEnglish();
    void newKeepsLanguageAuthorAndAsksAboutUnsavedEdits();
    void newFromTheMenuWhileTypingCountsAsAnEdit();
    void typedTextIsTrimmedIntoTheEntry();
    void programTextIntoAnUnfocusedBoxIsNoEdit();
    void languageAndAuthorEditsMarkModified();
    void placeholderRule_data();
    void placeholderRule();
    void failingCheckKeepsTheRow_data();
    void failingCheckKeepsTheRow();
    void passingCheckLetsTheFocusGo();
    void windowLosingFocusRunsNoCheck();
    void navigationKeys_data();
    void navigationKeys();
    void pageKeysMoveByTheVisibleRows();
    void keyMovesStoreTheShownTranslation();
    void clickingTheCurrentRowShowsItAgain();
    void clickOnHeaderOrBelowOnlyFocusesTheGrid();
    void doubleClickKeepsTheFirstClicksRow();
    void gridKeysAndWheelMoveTheRow();
    void rowWithoutEnglishDisablesTheTranslationBox();
    void sortByTranslatedPutsUntranslatedFirst();
    void sortByTranslatedOnAFreshDocument();
    void everyByteShowsAndComesBack();
    void longTextsAreNotCutOff();
};

void TestEditing::newGivesTheCatalogueSortedByEnglish()
{
    WindowFixture f;
    f.window.mnuFileNew->trigger();
    QCOMPARE(f.window.Entries, FreshDocument());
    // The header counts as a row: 344 entries and the header make 345. Other tests rely on 344 as
    // the last row, so a change to the catalogue's size means changing them too.
    QCOMPARE(f.window.sgTranslation->rowCount(), 345);
    QCOMPARE(f.row(), 1);
    QCOMPARE(f.english(), ToDisplay(f.window.Entries[0].English));
    QCOMPARE(f.translated(), QString());
    QVERIFY(f.window.ebxTranslated->isEnabled());
    QCOMPARE(f.focus(), f.window.ebxLanguage);
    QVERIFY(f.window.ebxLanguage->isEnabled());
    QVERIFY(f.window.ebxAuthor->isEnabled());
    QVERIFY(f.window.mnuFileSave->isEnabled());
    QVERIFY(f.window.mnuFileSaveAs->isEnabled());
    QVERIFY(!f.window.Modified);
    QVERIFY(f.window.FileName.isEmpty());
}

void TestEditing::newKeepsLanguageAuthorAndAsksAboutUnsavedEdits()
{
    WindowFixture f;
    f.window.mnuFileNew->trigger();
    // Typing a language is enough to set Modified, and that is what makes the next New ask.
    f.type(f.window.ebxLanguage, "German");
    QVERIFY(f.window.Modified);

    // Cancel keeps the document.
    f.window.Entries[0].Translated = "kept";
    // The answer must be in place before the trigger, because the question is asked and answered
    // while trigger() runs.
    f.prompts.setNextAnswer(Answer::Cancel);
    f.window.mnuFileNew->trigger();
    // Comparing the whole list also shows that the first New, on an unmodified window, asked
    // nothing.
    QCOMPARE(f.prompts.questions, QStringList{"Changes have been made. Save now?"});
    QCOMPARE(f.window.Entries[0].Translated, std::string("kept"));

    // No throws it away; the language stays, the edits still count.
    f.prompts.setNextAnswer(Answer::No);
    f.window.mnuFileNew->trigger();
    QCOMPARE(f.window.Entries, FreshDocument());
    QCOMPARE(f.window.ebxLanguage->text(), QString("German"));
    QVERIFY(f.window.Modified);
}

void TestEditing::newFromTheMenuWhileTypingCountsAsAnEdit()
{
    EditingFixture f;
    // Both placeholders are kept, so the text passes the check and no error can hide what New does
    // to Modified.
    f.retype("{0} {1}");
    f.window.Modified = false;  // as right after a save
    // The menu doesn't take the focus: row 1's empty translation replaces
    // the typed text in the focused box.
    f.window.mnuFileNew->trigger();
    // Modified was cleared just before, so New had no question to ask, and only New itself can
    // have set the flag again.
    QVERIFY(f.window.Modified);
    QVERIFY(f.prompts.errors.isEmpty());
}

void TestEditing::typedTextIsTrimmedIntoTheEntry()
{
    EditingFixture f("Add");
    const int row = f.row();
    f.retype("  abc  ");
    // The box keeps its spaces while the entry and the grid cell get the trimmed text. Were the
    // box itself trimmed at each key, a space typed before the next word would vanish at once.
    QCOMPARE(f.translated(), QString("  abc  "));
    QCOMPARE(f.window.Entries[row - 1].Translated, std::string("abc"));
    QCOMPARE(f.cell(row, TranslationGrid::colTranslated), QString("abc"));
    QVERIFY(f.window.Modified);

    // Control characters go too, bytes from 127 up stay.
    f.window.ebxTranslated->setText(QString("\t\u00A0x\u00A0\x7f \n"));
    QCOMPARE(f.window.Entries[row - 1].Translated, std::string("\xA0x\xA0\x7F"));
    f.retype("   ");
    QCOMPARE(f.window.Entries[row - 1].Translated, std::string());
}

void TestEditing::programTextIntoAnUnfocusedBoxIsNoEdit()
{
    WindowFixture f;
    f.window.Entries = FreshDocument();
    f.window.Entries[0].Translated = "Hallo";
    // Focus decides whether a text change is an edit, so the grid must have it before RefreshGrid
    // fills the box.
    f.window.sgTranslation->setFocus();
    f.window.RefreshGrid();  // puts "Hallo" into the box before it takes the focus
    QCOMPARE(f.translated(), QString("Hallo"));
    QVERIFY(!f.window.Modified);
    f.window.ebxLanguage->setEnabled(true);
    // With the focus in the translation box, the language and author boxes are the unfocused ones,
    // and setting their texts leaves Modified alone.
    f.window.ebxTranslated->setFocus();
    f.window.ebxLanguage->setText("Deutsch");
    f.window.ebxAuthor->setText("Anna");
    QVERIFY(!f.window.Modified);
}

void TestEditing::languageAndAuthorEditsMarkModified()
{
    for (auto box : {&TfrmMain::ebxLanguage, &TfrmMain::ebxAuthor}) {
        // A new window for each box, so that Modified set through the first can't make the second
        // pass.
        WindowFixture f;
        f.window.mnuFileNew->trigger();
        QLineEdit *edit = f.window.*box;
        edit->setFocus();
        // Taking the focus alone is no edit; the key press that follows is.
        QVERIFY(!f.window.Modified);
        QTest::keyClick(edit, Qt::Key_X);
        QVERIFY(f.window.Modified);
    }
}

void TestEditing::placeholderRule_data()
{
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("translation");
    QTest::addColumn<bool>("passes");
    QTest::newRow("both, other order") << "Set {0} watched by {1}?" << "{1} ... {0}" << true;
    QTest::newRow("one dropped") << "Set {0} watched by {1}?" << "Setze {0}" << false;
    // An empty translation means not translated yet, so it passes whatever the English text asks
    // for.
    QTest::newRow("empty translation") << "Set {0} watched by {1}?" << "" << true;
    QTest::newRow("no placeholders") << "Add" << "Hinzu" << true;
    // The required placeholders are {0}, {1} and so on up to the first one the English text lacks.
    // Here {1} is missing, so {2} is never looked at and {0} alone is enough.
    QTest::newRow("numbering stops at a gap") << "{0} and {2}" << "{0}" << true;
    // Without {0} the count ends at once and nothing is required.
    QTest::newRow("only {1}") << "{1} only" << "x" << true;
    QTest::newRow("repeated and extra") << "{0}" << "{0}{0}{5}" << true;
    // A placeholder must appear character for character: "{ 0}" doesn't count as "{0}".
    QTest::newRow("case and spacing count") << "{0}" << "{ 0}" << false;
    QTest::newRow("both empty") << "" << "" << true;
}

void TestEditing::placeholderRule()
{
    QFETCH(QString, english);
    QFETCH(QString, translation);
    QFETCH(bool, passes);
    WindowFixture f;
    // The check works on the texts in the two boxes, so this needs no document and no current row.
    f.window.ebxEnglish->setText(english);
    f.window.ebxTranslated->setText(translation);
    QCOMPARE(f.window.ParametersMatch(), passes);
    QCOMPARE(f.window.ValidateTranslated(), passes);
    if (passes) {
        QVERIFY(f.prompts.errors.isEmpty());
    } else {
        // Both functions have run by now, so a single error means that only one of them reports;
        // asking whether the parameters match doesn't by itself add a second message.
        QCOMPARE(f.prompts.errors.size(), 1);
        QCOMPARE(f.prompts.errors[0].caption, QString("Error"));
        QCOMPARE(f.prompts.errors[0].text,
                 QString("Parameters in the English text must be in the translated text.  Example: {0}"));
    }
}

void TestEditing::failingCheckKeepsTheRow_data()
{
    QTest::addColumn<QString>("action");
    // Each string is both the name of the data row and the value that picks the branch in the
    // test. A new way to leave the box needs an entry here and a branch there; without the branch
    // nothing happens and the test fails for want of an error.
    for (const char *a : {"Tab", "click", "Down", "Up", "Ctrl+Home", "Ctrl+End", "PageUp", "PageDown",
                          "By English", "By Translated", "Save", "Save As", "Open"})
        QTest::newRow(a) << QString(a);
}

void TestEditing::failingCheckKeepsTheRow()
{
    QFETCH(QString, action);
    EditingFixture f;
    const int row = f.row();
    f.retype("Setze {0}");
    // Taken after the typing, because the entry already holds "Setze {0}" by now: text is stored
    // as it is typed, and the check only decides whether the box may be left.
    const TEntryList before = f.window.Entries;
    QWidget *box = f.window.ebxTranslated;
    if (action == "Tab")
        QTest::keyClick(box, Qt::Key_Tab);
    else if (action == "click")
        f.clickRow(row + 3);
    else if (action == "Down")
        QTest::keyClick(box, Qt::Key_Down);
    else if (action == "Up")
        QTest::keyClick(box, Qt::Key_Up);
    else if (action == "Ctrl+Home")
        QTest::keyClick(box, Qt::Key_Home, Qt::ControlModifier);
    else if (action == "Ctrl+End")
        QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
    else if (action == "PageUp")
        QTest::keyClick(box, Qt::Key_PageUp);
    else if (action == "PageDown")
        QTest::keyClick(box, Qt::Key_PageDown);
    else if (action == "By English")
        f.window.mnuSortByEnglish->trigger();
    else if (action == "By Translated")
        f.window.mnuSortByTranslated->trigger();
    else if (action == "Save")
        f.window.mnuFileSave->trigger();
    else if (action == "Save As")
        f.window.mnuFileSaveAs->trigger();
    else if (action == "Open")
        f.window.mnuFileOpen->trigger();

    // Exactly one error: an action that runs the check and also moves the focus must not report
    // the same text twice.
    QCOMPARE(f.prompts.errors.size(), 1);
    QCOMPARE(f.prompts.errors[0].caption, QString("Error"));
    QCOMPARE(f.focus(), box);
    QCOMPARE(f.row(), row);
    // As the order of the entries counts, this also shows that a refused sort moved nothing.
    QCOMPARE(f.window.Entries, before);
    QCOMPARE(f.translated(), QString("Setze {0}"));
    // The check comes before the file dialogs, so Save As and Open stop without showing one.
    QVERIFY(f.prompts.saveDialogs.isEmpty() && f.prompts.openDialogs.isEmpty());
}

void TestEditing::passingCheckLetsTheFocusGo()
{
    EditingFixture f;
    const int row = f.row();
    // The placeholders may change places, as a translation often needs another word order.
    f.retype("{1} ... {0}");
    QTest::keyClick(f.window.ebxTranslated, Qt::Key_Tab);
    QCOMPARE(f.focus(), f.window.ebxEnglish);
    f.clickRow(row + 2);
    QCOMPARE(f.row(), row + 2);
    QCOMPARE(f.focus(), f.window.ebxTranslated);
    QVERIFY(f.prompts.errors.isEmpty());
}

void TestEditing::windowLosingFocusRunsNoCheck()
{
    EditingFixture f;
    f.retype("Setze {0}");
    // Without a parent this is a window of its own, so activating it takes the focus from the
    // whole main window and not just from the box.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    // The text would fail the check, so an empty list shows that none ran. Otherwise switching to
    // another program in the middle of a translation would bring up the error.
    QVERIFY(f.prompts.errors.isEmpty());
    f.QVERIFY_ACTIVE();
    QVERIFY(f.prompts.errors.isEmpty());
    QCOMPARE(f.focus(), f.window.ebxTranslated);
}

void TestEditing::navigationKeys_data()
{
    QTest::addColumn<int>("startRow");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("endRow");
    // Says whether the key is kept from the box. The test looks at it only where startRow equals
    // endRow, since a newly shown row brings its own text and cursor.
    QTest::addColumn<bool>("consumed");
    const int ctrl = Qt::ControlModifier;
    QTest::newRow("Down") << 5 << int(Qt::Key_Down) << 0 << 6 << true;
    QTest::newRow("Down on the last row") << 344 << int(Qt::Key_Down) << 0 << 344 << true;
    QTest::newRow("Shift+Down") << 5 << int(Qt::Key_Down) << int(Qt::ShiftModifier) << 6 << true;
    QTest::newRow("Up") << 5 << int(Qt::Key_Up) << 0 << 4 << true;
    QTest::newRow("Up on row 1") << 1 << int(Qt::Key_Up) << 0 << 1 << true;
    QTest::newRow("Ctrl+End") << 1 << int(Qt::Key_End) << ctrl << 344 << true;
    QTest::newRow("Ctrl+Shift+End") << 1 << int(Qt::Key_End) << ctrl + int(Qt::ShiftModifier) << 344 << true;
    QTest::newRow("Ctrl+Home") << 344 << int(Qt::Key_Home) << ctrl << 1 << true;
    QTest::newRow("Home alone") << 5 << int(Qt::Key_Home) << 0 << 5 << false;
    QTest::newRow("End alone") << 5 << int(Qt::Key_End) << 0 << 5 << false;
    // Page moves stop at the ends. A page is more than 5 rows, so 340 plus a page would pass 344
    // and is held there; likewise 3 minus a page is held at 1.
    QTest::newRow("Page Down near the end") << 340 << int(Qt::Key_PageDown) << 0 << 344 << false;
    QTest::newRow("Page Up near the top") << 3 << int(Qt::Key_PageUp) << 0 << 1 << false;
}

void TestEditing::navigationKeys()
{
    QFETCH(int, startRow);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, endRow);
    QFETCH(bool, consumed);
    EditingFixture f;
    f.window.sgTranslation->setCurrentRow(startRow);
    // The start rows need English texts without {0}: a key that leaves the row would otherwise
    // fail the check on "abc" and stay where it is.
    f.window.ebxTranslated->setText("abc");
    // Position 1 of "abc" is neither end, so Home (to 0) and End (to 3) both show as a change.
    f.window.ebxTranslated->setCursorPosition(1);
    QTest::keyClick(f.window.ebxTranslated, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(f.row(), endRow);
    QCOMPARE(f.focus(), f.window.ebxTranslated);
    // For Home alone the cursor goes to 0, which differs from 1, and consumed is false, so both
    // sides are true. For Down on the last row the cursor stays at 1 and both sides are false.
    if (endRow == startRow) {
        // The box acts on a key it gets: Home and End move the cursor.
        QCOMPARE(f.window.ebxTranslated->cursorPosition() != 1, !consumed);
    }
    QVERIFY(f.prompts.errors.isEmpty());
}

void TestEditing::pageKeysMoveByTheVisibleRows()
{
    EditingFixture f;
    const int V = f.window.sgTranslation->visibleRowCount();
    // The rows near the ends in navigationKeys_data count on a page of more than 5 rows.
    QVERIFY(V > 5);
    // Whole-number division drops a row that is only partly visible at the bottom, so a page move
    // never counts it.
    QCOMPARE(V, f.window.sgTranslation->viewport()->height() / TranslationGrid::kRowHeight);
    f.window.sgTranslation->setCurrentRow(10);
    QTest::keyClick(f.window.ebxTranslated, Qt::Key_PageDown);
    QCOMPARE(f.row(), 10 + V);
    QTest::keyClick(f.window.ebxTranslated, Qt::Key_PageUp);
    QCOMPARE(f.row(), 10);
}

void TestEditing::keyMovesStoreTheShownTranslation()
{
    EditingFixture f("Add");
    const int row = f.row();
    // Entries counts from 0 and rows from 1, so index row is the entry below the current one.
    // Setting it directly skips the trimming that typing would do.
    f.window.Entries[row].Translated = "  from file  ";  // the next row, read as it was stored
    f.retype("Hinzu");
    // Cleared after the typing, so that a true value at the end can only come from moving to the
    // next row.
    f.window.Modified = false;
    QTest::keyClick(f.window.ebxTranslated, Qt::Key_Down);
    QCOMPARE(f.row(), row + 1);
    QCOMPARE(f.translated(), QString("  from file  "));
    // The shown text arrives selected, so that typing replaces it.
    QVERIFY(f.window.ebxTranslated->hasSelectedText());
    // The box held the focus, so showing the row was a change.
    QCOMPARE(f.window.Entries[row].Translated, std::string("from file"));
    QVERIFY(f.window.Modified);
}

void TestEditing::clickingTheCurrentRowShowsItAgain()
{
    EditingFixture f("Add");
    const int row = f.row();
    f.retype("  Hinzu ");
    // The click loads the row from its entry again, and the entry was trimmed during typing: "
    // Hinzu " in the box becomes "Hinzu".
    f.clickRow(row);
    QCOMPARE(f.row(), row);
    QCOMPARE(f.translated(), QString("Hinzu"));
    QCOMPARE(f.window.ebxTranslated->selectedText(), QString("Hinzu"));
    QCOMPARE(f.focus(), f.window.ebxTranslated);
}

void TestEditing::clickOnHeaderOrBelowOnlyFocusesTheGrid()
{
    WindowFixture f;
    // Two rows keep the list short, so that the click at y = 200 lands below the last one.
    f.window.Entries = {{"One", ""}, {"Two", ""}};
    f.window.RefreshGrid();
    QCOMPARE(f.focus(), f.window.ebxTranslated);
    // Below the last row.
    QTest::mouseClick(f.window.sgTranslation->viewport(), Qt::LeftButton, {}, QPoint(20, 200));
    QCOMPARE(f.focus(), f.window.sgTranslation);
    QCOMPARE(f.row(), 1);
    // RefreshGrid left the focus in the box, and the click below the rows took it to the grid; it
    // is put back so that the header click starts from the same state.
    f.window.ebxTranslated->setFocus();
    // The header row.
    QTest::mouseClick(f.window.sgTranslation->horizontalHeader(), Qt::LeftButton, {}, QPoint(20, 5));
    QCOMPARE(f.row(), 1);
    QCOMPARE(f.english(), QString("One"));
}

void TestEditing::doubleClickKeepsTheFirstClicksRow()
{
    EditingFixture f("Add");
    const int row = f.row();
    QWidget *viewport = f.window.sgTranslation->viewport();
    // The model counts from 0, so index row is the grid row below the current one. The point is
    // worked out once, and every press lands on it.
    const QPoint at = f.window.sgTranslation->visualRect(f.window.sgTranslation->model()->index(row, 0)).center();
    // As a display delivers a double-click: press, release, press, the
    // double-click, release. The first click shows the row below; the second
    // press only takes the focus into the grid.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    QCOMPARE(f.focus(), f.window.ebxTranslated);
    f.retype("Dazu");
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    QCOMPARE(f.translated(), QString("Dazu"));
    QCOMPARE(f.row(), row + 1);
    // The focus tells the two clicks apart: showing a row hands it to the translation box, so
    // finding it in the grid means the second press showed none.
    QCOMPARE(f.focus(), f.window.sgTranslation);
}

void TestEditing::gridKeysAndWheelMoveTheRow()
{
    EditingFixture f("Add");
    const int row = f.row();
    TranslationGrid *grid = f.window.sgTranslation;
    // The moves form one path, each starting where the last one ended, so their order matters: End
    // reaches 344, Ctrl+Home goes back to 1, and Ctrl+Down must leave it at 1.
    struct Move {
        int key;
        Qt::KeyboardModifiers modifiers;
        int expected;
    } moves[] = {
        {Qt::Key_Down, {}, row + 1},   {Qt::Key_Right, {}, row + 2}, {Qt::Key_Left, {}, row + 1},
        {Qt::Key_Up, {}, row},         {Qt::Key_End, {}, 344},       {Qt::Key_Home, Qt::ControlModifier, 1},
        {Qt::Key_Down, Qt::ControlModifier, 1},  // only scrolls
    };
    for (const Move &m : moves) {
        // Needed in every round, because showing a row passes the focus on to the translation box
        // and the next key belongs to the grid.
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key(m.key), m.modifiers);
        QCOMPARE(f.row(), m.expected);
        QCOMPARE(f.english(), ToDisplay(f.window.Entries[m.expected - 1].English));
    }
    QCOMPARE(f.focus(), grid);  // Ctrl+Down showed no row

    grid->setFocus();
    // An angle of 120 is one notch of a usual wheel, and negative is towards the user. One notch
    // moves one row, here from 1 to 2.
    QWheelEvent wheel(QPointF(5, 5), grid->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, -120), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid->viewport(), &wheel);
    QCOMPARE(f.row(), 2);
    QCOMPARE(f.focus(), f.window.ebxTranslated);

    // With the pointer over another control, the focused grid still takes it.
    grid->setFocus();
    QWheelEvent up(QPointF(5, 5), f.window.ebxAuthor->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, 120),
                   Qt::NoButton, {}, Qt::NoScrollPhase, false);
    // The event goes to the author box, yet the row changes from 2 to 1: the focus decides who
    // gets the wheel, not the pointer.
    QApplication::sendEvent(f.window.ebxAuthor, &up);
    QCOMPARE(f.row(), 1);
}

void TestEditing::rowWithoutEnglishDisablesTheTranslationBox()
{
    EditingFixture f("Add");
    f.window.Entries.push_back({"", "orphan"});
    // Sorting brings the new entry from the end of the list to row 1, the row that RefreshGrid
    // shows.
    SortEntries(f.window.Entries, CompareByEnglish);  // the empty text sorts first
    f.window.RefreshGrid();
    QCOMPARE(f.row(), 1);
    QCOMPARE(f.translated(), QString("orphan"));
    QVERIFY(!f.window.ebxTranslated->isEnabled());
    // A disabled box can't keep the focus, and no other control is given it.
    QCOMPARE(f.focus(), nullptr);
    QVERIFY(f.prompts.errors.isEmpty());
}

void TestEditing::sortByTranslatedPutsUntranslatedFirst()
{
    EditingFixture f("Add");
    const std::pair<std::string, QString> translations[] = {
        {"Add", "zeta"}, {"Back", "Alpha"}, {"Cover", "beta"}, {"Drama", "_under"}};
    for (const auto &[english, text] : translations) {
        f.clickRow(f.rowOf(english));
        f.retype(text);
    }
    f.window.mnuSortByTranslated->trigger();
    // The four translated entries come last, at indexes 340 to 343; the empty translations sort
    // before them at 0 to 339.
    const int untranslated = 344 - 4;
    for (int i = 0; i < untranslated; ++i)
        QVERIFY(f.window.Entries[i].Translated.empty());
    QStringList tail;
    for (int i = untranslated; i < 344; ++i)
        tail << QString::fromStdString(f.window.Entries[i].Translated);
    // Case doesn't matter, and the underscore comes last. That fits comparing letters as capitals,
    // 65 to 90, which lie below the underscore's 95; small letters, 97 to 122, would lie above it.
    QCOMPARE(tail, QStringList({"Alpha", "beta", "zeta", "_under"}));
    QCOMPARE(f.row(), 1);
    QCOMPARE(f.english(), ToDisplay(f.window.Entries[0].English));

    f.window.mnuSortByEnglish->trigger();
    // Only neighbours are compared, and equal ones are allowed, because the sort may swap entries
    // with equal keys. Starting at 1 keeps i - 1 from wrapping below zero.
    for (std::size_t i = 1; i < f.window.Entries.size(); ++i)
        QVERIFY(CompareByEnglish(f.window.Entries[i - 1], f.window.Entries[i]) <= 0);
}

void TestEditing::sortByTranslatedOnAFreshDocument()
{
    WindowFixture f;
    f.window.mnuFileNew->trigger();
    f.window.mnuSortByTranslated->trigger();
    TEntryList expected = FreshDocument();
    // The sort isn't stable, so the expected order comes from running the same sort on the same
    // starting list. Another algorithm, or another order before the sort, would give a different
    // result.
    SortEntries(expected, CompareByTranslated);
    QCOMPARE(f.window.Entries, expected);
    QVERIFY(f.window.Entries != FreshDocument());  // all keys equal, yet the quicksort moves them
    // Sorting changes the order of the entries but doesn't count as an edit.
    QVERIFY(!f.window.Modified);
}

void TestEditing::everyByteShowsAndComesBack()
{
    std::string all;
    // An int counter, since a char couldn't reach 256 and the loop would never end.
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    // The zero byte goes in last, making 256 bytes: any step that treats the text as a C string
    // would lose it.
    all += '\0';
    WindowFixture f;
    f.window.Entries = {{"All", all}};
    f.window.RefreshGrid();
    QCOMPARE(FromDisplay(f.translated()).value(), all);
    const auto *model = f.window.sgTranslation->model();
    // The text begins and ends with control characters, which trimming an edit would remove. The
    // grid still has them, so showing the row here stored nothing back.
    QCOMPARE(FromDisplay(model->data(model->index(0, 1)).toString()).value(), all);
}

void TestEditing::longTextsAreNotCutOff()
{
    // QLineEdit keeps 32767 characters unless told otherwise, so this length and the 50000 below
    // would both be cut at the default limit. With no spaces in it, the text isn't changed by
    // trimming either.
    const std::string longText(100000, 'x');
    WindowFixture f;
    f.window.Entries = FreshDocument();
    // Index 1 is row 2, which a single Down from row 1 reaches.
    f.window.Entries[1].Translated = longText;
    f.window.RefreshGrid();
    f.window.ebxLanguage->setEnabled(true);
    f.window.ebxLanguage->setText(QString(50000, 'L'));
    QCOMPARE(f.window.ebxLanguage->text().size(), 50000);
    // Shown while the box holds the focus, the text is stored again: whole.
    QTest::keyClick(f.window.ebxTranslated, Qt::Key_Down);
    QCOMPARE(f.translated().size(), qsizetype(longText.size()));
    QCOMPARE(f.window.Entries[1].Translated, longText);
}

// Supplies main() with the application object that must exist before any widget is made. The moc
// file is included below because the Q_OBJECT class is defined in a .cpp file; without it the
// class's meta-object code would be missing at link time.
QTEST_MAIN(TestEditing)
#include "tst_editing.moc"
