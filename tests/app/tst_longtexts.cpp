// Texts longer than the English and translation boxes hold whole: the box
// shows a stretch of them with a mark where the text goes on, edits reach
// the whole text, and the file keeps every byte of what was not edited.

#include "TestPrompts.h"

#include "DisplayText.h"
#include "Placeholders.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTemporaryDir>

using namespace halvorn;

namespace {

constexpr std::size_t kShown = static_cast<std::size_t>(TextBox::kShownChars);

// Every byte value but 0 (which ends a text in the file), over and over,
// between two letters so that trimming leaves the ends alone.
std::string EveryByte(std::size_t size)
{
    std::string text(size, 'x');
    for (std::size_t i = 1; i + 1 < size; ++i)
        text[i] = static_cast<char>(1 + i % 255);
    text.front() = 'A';
    text.back() = 'Z';
    return text;
}

// Words of 500 letters: Ctrl+Left goes a word at a time.
std::string LongWords(std::size_t words)
{
    std::string text;
    for (std::size_t i = 0; i < words; ++i)
        text += (i ? " " : "") + std::string(500, static_cast<char>('a' + i % 26));
    return text;
}

// Opens the box's context menu as the menu key does and clicks the item
// whose text (without its & and its key) is item, as a user would.
bool ChooseFromContextMenu(QWidget *box, const QString &item)
{
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(2, 2), box->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(box, &event);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu)
        return false;
    QAction *chosen = nullptr;
    for (QAction *action : menu->actions())
        if (action->text().section(u'\t', 0, 0).remove(u'&') == item)
            chosen = action;
    if (!chosen || !chosen->isEnabled()) {
        menu->close();
        return false;
    }
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
    return QTest::qWaitFor([] { return !QApplication::activePopupWidget(); });
}

// A saved file whose document is the catalogue with a long translation and
// an entry with a long English text, in the order and form the editor
// saves them, opened in the window.
struct LongTextFixture : WindowFixture {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("long.qrx"));
    TEntryList entries;
    std::string saved;

    LongTextFixture(const std::string &translation, const std::string &english)
    {
        MergeEnglishStrings(entries);
        entries.push_back({"Add a long one", translation});
        entries.push_back({english, "kurz"});
        writeFile(SerializeTranslationFile("Deutsch", "", entries));
        prompts.setNextFileName(path);
        window.mnuFileOpen->trigger();
        if (!prompts.errors.isEmpty() || window.Entries.size() != entries.size() ||
            window.Entries[std::size_t(rowOf("Add a long one") - 1)].Translated != translation ||
            window.Entries[std::size_t(rowOf(english) - 1)].Translated != "kurz")
            qFatal("the file was not opened");
        // The document as read; saved unchanged, the file holds exactly it.
        entries = window.Entries;
        saved = SerializeTranslationFile("Deutsch", "", entries);
    }
    void writeFile(const std::string &bytes) const
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
            qFatal("cannot write %s", qPrintable(path));
    }
    std::string fileBytes() const
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll().toStdString();
    }
    int rowOf(std::string_view english) const
    {
        for (std::size_t i = 0; i < window.Entries.size(); ++i)
            if (window.Entries[i].English == english)
                return static_cast<int>(i) + 1;
        return 0;
    }
    // Moves onto the row from the one above with Down, as a translator does.
    void moveOnto(int row)
    {
        window.sgTranslation->setCurrentRow(row - 1);
        QTest::keyClick(window.ebxTranslated, Qt::Key_Down);
        QCOMPARE(window.sgTranslation->currentRow(), row);
    }
    void keys(QWidget *box, Qt::Key key, int times, Qt::KeyboardModifiers modifiers = {})
    {
        for (int i = 0; i < times; ++i)
            QTest::keyClick(box, key, modifiers);
    }
    bool hasMark(QLineEdit *box, const char *name) const
    {
        const auto *mark = box->findChild<QAction *>(QString::fromLatin1(name));
        return mark && box->actions().contains(mark);
    }
};

}  // namespace

class TestLongTexts : public QObject {
    Q_OBJECT
private slots:
    void untouchedLongTextsKeepEveryByte();
    void aShownTranslationLosesItsOuterSpaces();
    void editsReachTheWholeText_data();
    void editsReachTheWholeText();
    void marksShowWhereTheTextGoesOn_data();
    void marksShowWhereTheTextGoesOn();
};

void TestLongTexts::untouchedLongTextsKeepEveryByte()
{
    const std::string translation = EveryByte(3 * kShown + 77);
    const std::string english = "Long " + EveryByte(2 * kShown + 5);
    LongTextFixture f(translation, english);
    const int translated = f.rowOf("Add a long one");
    const int longEnglish = f.rowOf(english);

    // Onto the long translation, through it to both ends and back across
    // the stretches shown, and off it again.
    f.moveOnto(translated);
    QVERIFY(f.window.ebxTranslated->isShownInPart());
    QTest::keyClick(f.window.ebxTranslated, Qt::Key_Home);
    f.keys(f.window.ebxTranslated, Qt::Key_Right, 40, Qt::ControlModifier);
    QTest::keyClick(f.window.ebxTranslated, Qt::Key_End);
    f.keys(f.window.ebxTranslated, Qt::Key_Left, 40, Qt::ControlModifier);
    QTest::keyClick(f.window.ebxTranslated, Qt::Key_Down);
    QTest::keyClick(f.window.ebxTranslated, Qt::Key_Up);
    QCOMPARE(f.window.Entries[std::size_t(translated - 1)].Translated, translation);

    // The long English text, read in its own box.
    f.moveOnto(longEnglish);
    QTest::keyClick(f.window.ebxTranslated, Qt::Key_Tab);
    QCOMPARE(f.focus(), f.window.ebxEnglish);
    QVERIFY(f.window.ebxEnglish->isShownInPart());
    QTest::keyClick(f.window.ebxEnglish, Qt::Key_Home);
    f.keys(f.window.ebxEnglish, Qt::Key_Right, 30, Qt::ControlModifier);
    QTest::keyClick(f.window.ebxEnglish, Qt::Key_End);
    QTest::keyClick(f.window.ebxEnglish, Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(f.focus(), f.window.ebxTranslated);
    QTest::keyClick(f.window.ebxTranslated, Qt::Key_Up);
    QVERIFY(f.prompts.errors.isEmpty());

    // The moves stored the shown texts again, as any move in the box does;
    // saved, the file holds every byte of them.
    QVERIFY(f.window.Modified);
    f.window.mnuFileSave->trigger();
    QVERIFY(f.prompts.errors.isEmpty());
    QVERIFY(!f.window.Modified);
    QCOMPARE(f.fileBytes(), f.saved);
    QCOMPARE(f.window.Entries, f.entries);
}

// A long translation with spaces and control characters at its ends loses
// them once its row is shown, as a text typed into the box does; the bytes
// between them stay, and the file gets the trimmed text.
void TestLongTexts::aShownTranslationLosesItsOuterSpaces()
{
    const std::string inner = EveryByte(2 * kShown + 9);
    LongTextFixture f(" \t" + inner + "  \n", "Long English");
    const int row = f.rowOf("Add a long one");
    f.moveOnto(row);
    QCOMPARE(f.window.Entries[std::size_t(row - 1)].Translated, inner);
    QVERIFY(f.window.Modified);
    QTest::keyClick(f.window.ebxTranslated, Qt::Key_Up);
    QTest::keyClick(f.window.ebxTranslated, Qt::Key_Down);
    QCOMPARE(f.window.Entries[std::size_t(row - 1)].Translated, inner);
    QCOMPARE(f.window.ebxTranslated->bytes(), inner);

    f.window.mnuFileSave->trigger();
    QVERIFY(f.prompts.errors.isEmpty());
    TEntryList saved = f.entries;
    saved[std::size_t(row - 1)].Translated = inner;
    QCOMPARE(f.fileBytes(), SerializeTranslationFile("Deutsch", "", saved));
}

void TestLongTexts::editsReachTheWholeText_data()
{
    // The translation: 16 words of 500 letters, shown from its end.
    const std::string text = LongWords(16);
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("atCursor");  // the last keys typed Q or erased 4 characters at the cursor
    QTest::addColumn<QByteArray>("expected");
    auto row = [](const char *name, const char *keys, const std::string &expected) {
        QTest::newRow(name) << QString::fromLatin1(keys) << false << QByteArray::fromStdString(expected);
    };
    auto atCursor = [](const char *name, const char *keys) {
        QTest::newRow(name) << QString::fromLatin1(keys) << true << QByteArray();
    };
    row("typed at the end", "End xyz Backspace", text + "xy");
    row("typed at the start", "Home xy", "xy" + text);
    row("deleted at the start", "Home Delete Delete", text.substr(2));
    // Beyond the stretch shown at first, in the text before or after it.
    atCursor("typed after word moves back", "End CtrlLeft*12 Q");
    atCursor("erased across the stretch's start", "End CtrlLeft*9 Backspace*4");
    atCursor("erased after moving back", "End CtrlLeft*9 Left*3 Backspace*4");
    atCursor("typed after word moves forward", "Home CtrlRight*11 Q");
    // The row is shown with its whole text selected, as Ctrl+A selects it.
    row("typed over the whole", "neu", "neu");
    row("Ctrl+A, Delete", "End Ctrl+A Delete", "");
    row("typed over the whole, undone", "neu Ctrl+Z", text);
    row("undone, redone", "neu Ctrl+Z Ctrl+Shift+Z", "neu");
    row("typed at the end, undone", "End x Ctrl+Z", text);
    // The clipboard holds 10 words of 500 letters: longer than the box shows.
    const std::string clip = LongWords(10);
    row("long text pasted at the end", "End Ctrl+V x", text + clip + "x");
    row("long text pasted over the whole", "Ctrl+V", clip);
    row("long text pasted over a selection", "Home ShiftRight*3 Ctrl+V", clip + text.substr(3));
    // The box's context menu does what the keys do.
    row("long text pasted from the menu", "End Menu:Paste x", text + clip + "x");
    row("all selected and cut from the menu", "End Menu:Select_All Menu:Cut", "");
    row("undone from the menu", "neu Menu:Undo", text);
}

void TestLongTexts::editsReachTheWholeText()
{
    QFETCH(QString, keys);
    QFETCH(bool, atCursor);
    QFETCH(QByteArray, expected);
    const std::string text = LongWords(16);
    QGuiApplication::clipboard()->setText(ToDisplay(LongWords(10)));
    LongTextFixture f(text, "Long English");
    const int row = f.rowOf("Add a long one");
    f.moveOnto(row);
    TextBox *box = f.window.ebxTranslated;

    std::string before = text;  // the whole text and the cursor before the last key
    std::size_t cursor = 0;
    for (const QString &step : keys.split(u' ')) {
        const QStringList parts = step.split(u'*');
        const int times = parts.size() > 1 ? parts[1].toInt() : 1;
        const QString key = parts[0];
        before = box->bytes();
        cursor = box->shownFrom() + std::size_t(box->cursorPosition());
        if (key.startsWith(u"Menu:"))
            QVERIFY(ChooseFromContextMenu(box, key.mid(5).replace(u'_', u' ')));
        else if (key == "Ctrl+V")
            f.keys(box, Qt::Key_V, times, Qt::ControlModifier);
        else if (key == "ShiftRight")
            f.keys(box, Qt::Key_Right, times, Qt::ShiftModifier);
        else if (key == "Ctrl+A" || key == "Ctrl+Z" || key == "Ctrl+Shift+Z")
            f.keys(box, key == "Ctrl+A" ? Qt::Key_A : Qt::Key_Z, times,
                   key == "Ctrl+Shift+Z" ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
        else if (key.startsWith(u"Ctrl"))
            f.keys(box, key.endsWith(u"Left") ? Qt::Key_Left : Qt::Key_Right, times, Qt::ControlModifier);
        else if (key == "Home" || key == "End" || key == "Left" || key == "Backspace" || key == "Delete")
            f.keys(box,
                   key == "Home"        ? Qt::Key_Home
                   : key == "End"       ? Qt::Key_End
                   : key == "Left"      ? Qt::Key_Left
                   : key == "Backspace" ? Qt::Key_Backspace
                                        : Qt::Key_Delete,
                   times);
        else
            f.type(box, key);
        // What the box shows is always the whole text at the place shown.
        const std::string whole = box->bytes();
        const std::string shown = FromDisplay(box->text()).value();
        QCOMPARE(whole.substr(box->shownFrom(), shown.size()), shown);
        // Typing adds to the stretch; it never holds far more than that.
        QVERIFY(shown.size() <= 2 * kShown);
    }

    std::string want = expected.toStdString();
    if (atCursor) {
        // The last step typed or erased at the cursor, which lies outside
        // the stretch first shown, from the text's start or its end.
        const bool typed = keys.endsWith(u'Q');
        const std::size_t changedFrom = typed ? cursor : cursor - 4;
        QVERIFY2(changedFrom < text.size() - kShown || changedFrom > kShown, "the edit lies in the first stretch");
        if (typed)
            want = before.substr(0, cursor) + "Q" + before.substr(cursor);
        else
            want = before.substr(0, cursor - 4) + before.substr(cursor);
        QVERIFY(want.size() != text.size() || want != text);
    }
    QCOMPARE(f.window.Entries[std::size_t(row - 1)].Translated, want);
    QCOMPARE(box->bytes(), want);

    f.window.mnuFileSave->trigger();
    QVERIFY(f.prompts.errors.isEmpty());
    TEntryList saved = f.entries;
    for (TTranslationEntry &e : saved)
        if (e.English == "Add a long one")
            e.Translated = want;
    QCOMPARE(f.fileBytes(), SerializeTranslationFile("Deutsch", "", saved));
}

void TestLongTexts::marksShowWhereTheTextGoesOn_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("inPart");
    QTest::newRow("as long as the box holds") << int(kShown) << false;
    QTest::newRow("one character longer") << int(kShown + 1) << true;
    QTest::newRow("a megabyte") << (1 << 20) << true;
}

void TestLongTexts::marksShowWhereTheTextGoesOn()
{
    QFETCH(int, size);
    QFETCH(bool, inPart);
    const std::string text = EveryByte(std::size_t(size));
    const std::string english = "E" + text.substr(1);
    LongTextFixture f(text, english);

    for (TextBox *box : {f.window.ebxTranslated, f.window.ebxEnglish}) {
        const bool translation = box == f.window.ebxTranslated;
        f.moveOnto(f.rowOf(translation ? "Add a long one" : english));
        QCOMPARE(box->isShownInPart(), inPart);
        if (!inPart) {
            // Held whole, as every box holds its text: no mark.
            QCOMPARE(FromDisplay(box->text()).value(), translation ? text : english);
            QVERIFY(box->actions().isEmpty());
            continue;
        }
        QVERIFY(box->text().size() <= TextBox::kShownChars);
        // Shown from its end: the mark stands before the text.
        QVERIFY(f.hasMark(box, "markBefore"));
        QVERIFY(!f.hasMark(box, "markAfter"));
        QVERIFY(box->findChild<QAction *>("markBefore")->toolTip().contains(
            QLocale().toString(static_cast<qulonglong>(size))));
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Home);
        QVERIFY(!f.hasMark(box, "markBefore"));
        QVERIFY(f.hasMark(box, "markAfter"));
        // Past the end of the stretch: the text before it is hidden now.
        f.keys(box, Qt::Key_Right, int(kShown) + 1);
        QVERIFY(f.hasMark(box, "markBefore"));
        QCOMPARE(f.hasMark(box, "markAfter"), std::size_t(size) > kShown + kShown / 2 + 1);
        // A click on the mark after the text shows its end.
        if (f.hasMark(box, "markAfter")) {
            box->findChild<QAction *>("markAfter")->trigger();
            QVERIFY(!f.hasMark(box, "markAfter"));
            QCOMPARE(box->shownFrom() + std::size_t(box->cursorPosition()), std::size_t(size));
        }
        // Select All and Copy take the whole text.
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), ToDisplay(translation ? text : english));
        f.window.ebxTranslated->setFocus();
    }
    QVERIFY(f.prompts.errors.isEmpty());
    QCOMPARE(f.window.Entries, f.entries);
}

QTEST_MAIN(TestLongTexts)
#include "tst_longtexts.moc"
