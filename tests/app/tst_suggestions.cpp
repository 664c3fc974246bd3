// Suggestions in the window: a file saved teaches the translation memory,
// and a new translation of the same language is offered what it learned
// (exact, with another number, and fuzzy), greyed in the empty box, in the
// Edit menu and the box's context menu, taken with Ctrl+1; Fill from
// Translation Memory; a damaged memory told once while the window works on.

#include "TestPrompts.h"

#include "DisplayText.h"
#include "Matching.h"
#include "TranslationDocument.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

using namespace halvorn;

namespace {

// Each test has a memory of its own: the data home is a new folder.
struct SuggestionFixture : WindowFixture {
    QTemporaryDir dataHome;
    QTemporaryDir dir;

    // The memory is opened at the first look-up, after this.
    SuggestionFixture() { qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit()); }
    QString memoryFile() const { return dataHome.filePath("halvorn-translation-editor/memory.db"); }
    QString path(const QString &name) const { return dir.filePath(name); }
    TextBox *box() const { return window.ebxTranslated; }
    QString hint() const { return box()->placeholderText(); }
    QAction *action(const char *name) const
    {
        auto *a = window.findChild<QAction *>(QString::fromLatin1(name));
        if (!a)
            qFatal("no action %s", name);
        return a;
    }
    // The Edit > Suggestions items shown, with their keys.
    QStringList menuItems() const
    {
        QStringList items;
        for (QAction *a : window.findChild<QMenu *>("mnuEditSuggestions")->actions())
            if (a->isVisible())
                items << a->text() + (a->isEnabled() ? "" : " (disabled)") +
                             (a->shortcut().isEmpty() ? "" : " " + a->shortcut().toString());
        return items;
    }
    void newTranslation(const QString &language)
    {
        window.mnuFileNew->trigger();
        // New keeps the language and the author: typed over.
        window.ebxLanguage->setFocus();
        window.ebxLanguage->selectAll();
        type(window.ebxLanguage, language);
    }
    void goTo(const std::string &english)
    {
        clickRow(rowOf(english));
        QCOMPARE(focus(), box());
    }
    void translate(const std::string &english, const QString &text)
    {
        goTo(english);
        type(box(), text);
    }
    // New, German, three translations, saved as first.qrx.
    void saveFirstFile()
    {
        newTranslation("German");
        translate("2 hours", "2 Stunden");
        translate("Set {0} watched by {1}?", "{0} als gesehen von {1} markieren?");
        translate("Add", "Hinzufügen");
        prompts.setNextFileName(path("first.qrx"));
        window.mnuFileSaveAs->trigger();
        QVERIFY(!window.Modified);
    }
    std::string entry(const std::string &english) const
    {
        return std::string(window.Entries[std::size_t(rowOf(english) - 1)].Translated.view());
    }
    QString cell(const std::string &english) const
    {
        return window.sgTranslation->model()->index(rowOf(english) - 1, TranslationGrid::colTranslated).data().toString();
    }
};

}  // namespace

class TestSuggestions : public QObject {
    Q_OBJECT
private slots:
    void learnedFileOfferedToTheNextTranslation();
    void menusListTheSuggestions();
    void fillFromMemory();
    void onlySavedFilesAreLearned();
    void damagedMemoryIsToldOnce();
};

void TestSuggestions::learnedFileOfferedToTheNextTranslation()
{
    SuggestionFixture f;
    f.saveFirstFile();
    f.newTranslation("german");  // the same language, written otherwise
    const bool modified = f.window.Modified;

    struct Case {
        std::string english;
        QString offered;
        int percent;
    };
    const std::string fuzzy = "Set {0} DVDs watched by {1}?";
    const int fuzzyPercent = *memory::Percent("Set {0} watched by {1}?", "", fuzzy);
    QVERIFY(fuzzyPercent >= memory::kLowestPercent && fuzzyPercent < 100);
    const Case cases[] = {
        {"Add", "Hinzufügen", 100},
        {"3 hours", "3 Stunden", 100},  // learned as "2 hours": the number carried
        {fuzzy, "{0} als gesehen von {1} markieren?", fuzzyPercent},
    };
    for (const Case &c : cases) {
        f.goTo(c.english);
        // Shown greyed in the empty box, never its text.
        QTRY_COMPARE(f.hint(), QString("%1 %: %2 (Ctrl+1)").arg(c.percent).arg(c.offered));
        QCOMPARE(f.box()->text(), QString());
        QCOMPARE(f.entry(c.english), std::string());
        QCOMPARE(f.window.Modified, modified);

        // Taken as typing: the box, the entry, the grid, Modified, one Undo.
        f.window.Modified = false;
        QTest::keyClick(f.box(), Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(f.box()->text(), c.offered);
        QCOMPARE(f.entry(c.english), FromDisplay(c.offered).value());
        QCOMPARE(f.cell(c.english), c.offered);
        QVERIFY(f.window.Modified);
        QTest::keyClick(f.box(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(f.box()->text(), QString());
        QCOMPARE(f.entry(c.english), std::string());
        QTest::keyClick(f.box(), Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(f.entry(c.english), FromDisplay(c.offered).value());
    }

    // A row taken from the document itself: the other row with the same
    // shape gives its translation, the number carried, from this file.
    f.goTo("2 hours");
    QTRY_VERIFY(!f.hint().isEmpty());
    QCOMPARE(f.hint(), QString("100 %: 2 Stunden (Ctrl+1)"));
    QCOMPARE(f.action("mnuEditSuggestion1")->statusTip(), QString("From this file"));

    // Typing replaces the hint at once; it comes back only for an empty box.
    f.type(f.box(), "x");
    QCOMPARE(f.box()->text(), QString("x"));
    QCOMPARE(f.hint(), QString("100 %: 2 Stunden (Ctrl+1)"));  // not shown: the box holds text
    QCOMPARE(f.entry("2 hours"), std::string("x"));
    // The placeholder check runs as always on leaving the row.
    f.goTo(fuzzy);
    f.box()->selectAll();
    f.type(f.box(), "{0}");
    QTest::keyClick(f.box(), Qt::Key_Down);
    QCOMPARE(f.prompts.errors.size(), 1);
    QTRY_VERIFY(f.action("mnuEditSuggestion1")->isVisible());
    QTest::keyClick(f.box(), Qt::Key_1, Qt::ControlModifier);
    QTest::keyClick(f.box(), Qt::Key_Down);
    QCOMPARE(f.prompts.errors.size(), 1);
}

void TestSuggestions::menusListTheSuggestions()
{
    SuggestionFixture f;
    f.saveFirstFile();
    f.newTranslation("German");
    f.goTo("3 hours");
    QTRY_COMPARE(f.menuItems(), QStringList{"100 %  3 Stunden Ctrl+1"});

    // The context menu has them on top, then a separator, then the rest.
    const QPoint at = f.box()->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, f.box()->mapToGlobal(at));
    QApplication::sendEvent(f.box(), &event);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    const QList<QAction *> items = menu->actions();
    QCOMPARE(items[0]->objectName(), QString("memorySuggestion"));
    QCOMPARE(items[0]->text(), QString("100 %  3 Stunden\tCtrl+1"));
    QVERIFY(items[1]->isSeparator());
    QVERIFY(items[2]->text().startsWith("&Undo"));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(items[0]).center());
    QCOMPARE(f.entry("3 hours"), std::string("3 Stunden"));
    f.QVERIFY_ACTIVE();  // back from the menu, as a display gives it
    QCOMPARE(f.focus(), f.box());

    // The menu's item takes it too; a row with nothing to offer says so.
    f.goTo("Add");
    QTRY_COMPARE(f.menuItems(), QStringList{"100 %  Hinzufügen Ctrl+1"});
    f.action("mnuEditSuggestion1")->trigger();
    QCOMPARE(f.entry("Add"), std::string(FromDisplay("Hinzufügen").value()));
    f.goTo("Exit");
    QCOMPARE(f.menuItems(), QStringList{"No suggestions (disabled)"});
    QTest::qWait(100);  // the look-up has long come back
    QCOMPARE(f.menuItems(), QStringList{"No suggestions (disabled)"});
    QCOMPARE(f.hint(), QString());
    QTest::keyClick(f.box(), Qt::Key_1, Qt::ControlModifier);  // nothing to take
    QCOMPARE(f.entry("Exit"), std::string());

    // With no language, the memory is not asked.
    f.window.ebxLanguage->clear();
    f.goTo("Add");
    QTest::qWait(100);
    QCOMPARE(f.menuItems(), QStringList{"No suggestions (disabled)"});
}

void TestSuggestions::fillFromMemory()
{
    SuggestionFixture f;
    f.saveFirstFile();
    f.newTranslation("German");
    f.window.ebxAuthor->setText("Anna");
    // The row shown is one of those filled: the box shows it too.
    f.goTo("3 hours");
    f.window.Modified = false;
    f.action("mnuEditFillFromMemory")->trigger();
    QCOMPARE(f.prompts.messages.size(), 1);
    QCOMPARE(f.prompts.messages[0].text, QString("Filled 4 empty translations from the translation memory."));
    QVERIFY(f.window.Modified);
    QCOMPARE(f.box()->text(), QString("3 Stunden"));
    QCOMPARE(f.cell("Add"), QString("Hinzufügen"));

    // Only the 100 % ones, each with its number carried.
    TEntryList expected;
    MergeEnglishStrings(expected);
    for (auto &[english, translation] : std::initializer_list<std::pair<std::string, QString>>{
             {"2 hours", "2 Stunden"},
             {"3 hours", "3 Stunden"},
             {"Set {0} watched by {1}?", "{0} als gesehen von {1} markieren?"},
             {"Add", "Hinzufügen"}})
        for (TTranslationEntry &e : expected)
            if (e.English == english)
                e.Translated = FromDisplay(translation).value();
    QCOMPARE(f.window.Entries, expected);
    f.prompts.setNextFileName(f.path("second.qrx"));
    f.window.mnuFileSaveAs->trigger();
    QCOMPARE(ReadBytes(f.path("second.qrx")), SerializeTranslationFile("German", "Anna", expected));

    // Nothing left to fill: none filled, and the document is as it was.
    QVERIFY(!f.window.Modified);
    f.action("mnuEditFillFromMemory")->trigger();
    QCOMPARE(f.prompts.messages.size(), 2);
    QCOMPARE(f.prompts.messages[1].text, QString("Filled 0 empty translations from the translation memory."));
    QVERIFY(!f.window.Modified);
    QCOMPARE(f.window.Entries, expected);
}

void TestSuggestions::onlySavedFilesAreLearned()
{
    SuggestionFixture f;
    f.newTranslation("German");
    f.translate("Add", "Falsch");
    f.prompts.setNextFileName(f.path("no such folder/x.qrx"));
    f.window.mnuFileSaveAs->trigger();
    QCOMPARE(f.prompts.errors.size(), 1);  // the save failed
    QVERIFY(f.window.Modified);

    f.goTo("Add");
    f.box()->selectAll();
    f.type(f.box(), "Richtig");
    f.prompts.setNextFileName(f.path("saved.qrx"));
    f.window.mnuFileSaveAs->trigger();
    QVERIFY(!f.window.Modified);
    // Save learns too, and a unit learned again is not doubled.
    f.translate("2 hours", "2 Stunden");
    f.window.mnuFileSave->trigger();
    QVERIFY(!f.window.Modified);

    f.newTranslation("German");
    f.goTo("Add");
    QTRY_COMPARE(f.menuItems(), QStringList{"100 %  Richtig Ctrl+1"});
    f.goTo("3 hours");
    QTRY_COMPARE(f.menuItems(), QStringList{"100 %  3 Stunden Ctrl+1"});
    QCOMPARE(f.action("mnuEditSuggestion1")->statusTip(), "From " + f.path("saved.qrx"));
}

void TestSuggestions::damagedMemoryIsToldOnce()
{
    SuggestionFixture f;
    QDir().mkpath(QFileInfo(f.memoryFile()).path());
    QVERIFY(WriteBytes(f.memoryFile(), std::string(8192, 'x')));

    f.newTranslation("German");
    f.translate("2 hours", "2 Stunden");
    f.goTo("3 hours");
    QTRY_COMPARE(f.notice(),
                 QString("The translation memory can't be used: the file is damaged or is not a translation memory."));
    QCOMPARE(f.focus(), f.box());
    // The document's own rows are still offered, the number carried.
    QTRY_COMPARE(f.hint(), QString("100 %: 3 Stunden (Ctrl+1)"));

    // Saving works as before, and the memory is not told of again.
    f.window.barNotice->dismiss();
    f.prompts.setNextFileName(f.path("saved.qrx"));
    f.window.mnuFileSaveAs->trigger();
    QVERIFY(!f.window.Modified);
    QVERIFY(f.prompts.errors.isEmpty());
    QCOMPARE(ReadBytes(f.path("saved.qrx")),
             SerializeTranslationFile("German", "", f.window.Entries));
    f.goTo("Add");
    QTest::qWait(200);
    QCOMPARE(f.notice(), QString());
    QCOMPARE(ReadBytes(f.memoryFile()), std::string(8192, 'x'));  // never written over
}

QTEST_MAIN(TestSuggestions)
#include "tst_suggestions.moc"
