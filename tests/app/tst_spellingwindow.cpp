// Spelling in the window: words underlined as the user types, the context
// menu on an unknown word, Next Misspelling (F7) and the dictionary menu,
// with the system's en_US and de_DE dictionaries.

#include "TestPrompts.h"

#include "CodePage.h"
#include "DisplayText.h"
#include "Placeholders.h"
#include "SpellingSession.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QTimer>

using namespace halvorn;

namespace {

// A window with the entries in its grid, the language named and row 1
// shown, the focus in the translation box.
struct SpellingFixture : WindowFixture {
    explicit SpellingFixture(TEntryList entries, const QString &language = QStringLiteral("English"))
    {
        window.Entries = std::move(entries);
        window.ebxLanguage->setText(language);
        window.ebxLanguage->setEnabled(true);  // as a document opened or new has it
        window.RefreshGrid();
        if (focus() != window.ebxTranslated)
            qFatal("the translation box did not take the focus");
    }
    TextBox *box() const { return window.ebxTranslated; }
    QRect cursorRect() const { return box()->inputMethodQuery(Qt::ImCursorRectangle).toRect(); }
    // Types over the whole text of the box and waits for the dictionary,
    // which is loaded off the window's thread the first time.
    void typeOver(const QString &text)
    {
        box()->selectAll();
        type(box(), text);
    }
    // The underlined words, as the box shows them.
    QStringList underlined() const
    {
        QStringList words;
        for (const WordSpan &w : box()->misspelled())
            words << box()->text().mid(qsizetype(w.start), qsizetype(w.length));
        return words;
    }
    // Red pixels in the box's picture under the characters [from, to).
    int redPixelsUnder(int from, int to) const
    {
        const QImage image = box()->grab().toImage();
        box()->setCursorPosition(0);
        const int start = cursorRect().center().x();
        const QFontMetrics metrics(box()->font());
        const int x0 = start + metrics.horizontalAdvance(box()->text().left(from));
        const int x1 = start + metrics.horizontalAdvance(box()->text().left(to));
        int red = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = x0; x < x1; ++x) {
                const QColor c = image.pixelColor(x, y);
                red += c.red() - std::max(c.green(), c.blue()) > 50;
            }
        return red;
    }
    // Opens the box's context menu on a character of the text, as a right
    // click there does, and gives the menu shown.
    QMenu *contextMenuAt(int position)
    {
        box()->setCursorPosition(position);
        const QPoint at = cursorRect().center() + QPoint(2, 0);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, box()->mapToGlobal(at));
        QApplication::sendEvent(box(), &event);
        QMenu *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            qFatal("no context menu");
        return menu;
    }
    static QAction *item(QMenu *menu, const QString &text)
    {
        for (QAction *a : menu->actions())
            if (a->text() == text)
                return a;
        qFatal("no menu item %s", qPrintable(text));
    }
    static void click(QMenu *menu, QAction *action)
    {
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    }
};

TEntryList Document()
{
    return {
        {"Open file", "Open the file"},           // 1
        {"Save {0}", "Svae {0} now"},             // 2: unknown word
        {"Settings", "Settings"},                 // 3
        {"Close Halvornix", "Close Halvornix"},   // 4: the English text's word
        {"Delete", "Deleet it"},                  // 5: unknown word
        {"", ""},                                 // 6
        {"Exit", ""},                             // 7
    };
}

}  // namespace

class TestSpellingWindow : public QObject {
    Q_OBJECT
private slots:
    void underlinedAsYouType();
    void suggestionReplacesAsTyping();
    void addToDictionaryAndIgnore();
    void nextMisspelling();
    void nextMisspellingStopsAtAPlaceholder();
    void dictionaryMenu();
    void noDictionaryInstalled();
    void longSearchShowsProgressAndCancels();
    void cyrillicCodePage();
    void abbreviationsWithTheirPeriod();
};

void TestSpellingWindow::underlinedAsYouType()
{
    {
        // The first row shown, before anything is typed.
        SpellingFixture shown({{"Open", "Opne"}});
        QTRY_COMPARE(shown.underlined(), QStringList{"Opne"});
    }
    SpellingFixture f(Document());
    f.typeOver("Opne the fiel");
    QTRY_COMPARE(f.underlined(), (QStringList{"Opne", "fiel"}));
    QVERIFY(f.redPixelsUnder(0, 4) > 0);
    QCOMPARE(f.redPixelsUnder(5, 8), 0);  // "the"
    QVERIFY(f.redPixelsUnder(9, 13) > 0);

    // Mended, the line goes; the rules leave out what is not a word to check.
    f.typeOver("Open {0} fil3 USB https://exampel.com &Fiel");
    QCOMPARE(f.underlined(), QStringList{"&Fiel"});
    QTest::keyClick(f.box(), Qt::Key_Home);
    QTest::keyClick(f.box(), Qt::Key_End);  // moving the cursor keeps the line in place
    QVERIFY(f.redPixelsUnder(38, 43) > 0);
    QCOMPARE(f.redPixelsUnder(0, 37), 0);

    // Off: no line; on again: back.
    f.window.mnuEditSpellingAsYouType->trigger();
    QVERIFY(f.underlined().isEmpty());
    QCOMPARE(f.redPixelsUnder(0, 43), 0);
    f.window.mnuEditSpellingAsYouType->trigger();
    QCOMPARE(f.underlined(), QStringList{"&Fiel"});

    // A row shown by the keys is checked as it comes into the box; the box
    // keeps being the plain line edit it was.
    QTest::keyClick(f.box(), Qt::Key_Down);
    QCOMPARE(f.row(), 2);
    QCOMPARE(f.underlined(), QStringList{"Svae"});
    QCOMPARE(f.box()->metaObject()->superClass()->className(), "QLineEdit");
    QTest::keyClick(f.box(), Qt::Key_Down);
    QTest::keyClick(f.box(), Qt::Key_Down);
    QCOMPARE(f.row(), 4);
    QVERIFY(f.underlined().isEmpty());  // "Halvornix" is in the English text
}

void TestSpellingWindow::suggestionReplacesAsTyping()
{
    SpellingFixture f(Document());
    QTest::keyClick(f.box(), Qt::Key_Down);
    QTRY_COMPARE(f.underlined(), QStringList{"Svae"});
    f.window.Modified = false;

    QMenu *menu = f.contextMenuAt(2);
    // Suggestions first, then the spelling items, then the box's own.
    const QList<QAction *> items = menu->actions();
    int suggestions = 0;
    while (suggestions < items.size() && items[suggestions]->objectName() == "spellingSuggestion")
        ++suggestions;
    QVERIFY(suggestions >= 1 && suggestions <= 5);
    QVERIFY(items[suggestions]->isSeparator());
    QCOMPARE(items[suggestions + 1]->text(), QString("&Add to Dictionary"));
    QCOMPARE(items[suggestions + 2]->text(), QString("&Ignore"));
    QVERIFY(items[suggestions + 3]->isSeparator());
    QVERIFY(items[suggestions + 4]->text().startsWith("&Undo"));
    SpellingFixture::click(menu, SpellingFixture::item(menu, "Save"));

    QCOMPARE(f.translated(), QString("Save {0} now"));
    QCOMPARE(f.window.Entries[1].Translated, std::string("Save {0} now"));
    const QModelIndex cell = f.window.sgTranslation->model()->index(1, TranslationGrid::colTranslated);
    QCOMPARE(cell.data().toString(), QString("Save {0} now"));
    QVERIFY(f.window.Modified);
    QVERIFY(f.underlined().isEmpty());
    QCOMPARE(f.focus(), f.box());

    // Undone as a typed change is: the word, the entry and the grid come back.
    QTest::keyClick(f.box(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.translated(), QString("Svae {0} now"));
    QCOMPARE(f.window.Entries[1].Translated, std::string("Svae {0} now"));
    QCOMPARE(cell.data().toString(), QString("Svae {0} now"));
    QCOMPARE(f.underlined(), QStringList{"Svae"});

    // On a known word, only the box's own items.
    menu = f.contextMenuAt(7);
    QVERIFY(menu->findChildren<QAction *>("spellingSuggestion").isEmpty());
    QVERIFY(menu->actions().value(0)->text().startsWith("&Undo"));
    menu->close();
}

void TestSpellingWindow::addToDictionaryAndIgnore()
{
    const QString list = QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath("halvorn-translation-editor/words/en.txt");
    QFile::remove(list);
    {
        SpellingFixture f(Document());
        f.typeOver("Qwzxly and Fnordish");
        QTRY_COMPARE(f.underlined(), (QStringList{"Qwzxly", "Fnordish"}));
        QMenu *menu = f.contextMenuAt(1);
        SpellingFixture::click(menu, SpellingFixture::item(menu, "&Add to Dictionary"));
        QCOMPARE(f.underlined(), QStringList{"Fnordish"});
        menu = f.contextMenuAt(13);
        SpellingFixture::click(menu, SpellingFixture::item(menu, "&Ignore"));
        QVERIFY(f.underlined().isEmpty());
        // Elsewhere in the window too.
        QTest::keyClick(f.box(), Qt::Key_Down);
        f.typeOver("Fnordish Qwzxly Zzyzxq");
        QCOMPARE(f.underlined(), QStringList{"Zzyzxq"});
        QVERIFY(f.prompts.errors.isEmpty());
    }
    QCOMPARE(ReadBytes(list), std::string("Qwzxly\n"));
    // A new window knows the word added, not the one ignored.
    SpellingFixture g(Document());
    g.typeOver("Qwzxly and Fnordish");
    QTRY_COMPARE(g.underlined(), QStringList{"Fnordish"});

    // A list that can't be written: said, and nothing else changes.
    QFile::remove(list);
    QVERIFY(QDir().mkpath(list));  // a folder in its place
    QMenu *menu = g.contextMenuAt(13);
    SpellingFixture::click(menu, SpellingFixture::item(menu, "&Add to Dictionary"));
    QCOMPARE(g.prompts.errors.size(), 1);
    QVERIFY2(g.prompts.errors[0].text.startsWith("The word can't be added to your word list " + list + ": "),
             qPrintable(g.prompts.errors[0].text));
    QCOMPARE(g.underlined(), QStringList{"Fnordish"});
    QDir(list).removeRecursively();
}

void TestSpellingWindow::nextMisspelling()
{
    SpellingFixture f(Document());
    const QList<std::pair<int, int>> moves = {{1, 2}, {2, 5}, {5, 2}, {3, 5}, {7, 2}};
    for (const auto &[from, to] : moves) {
        QTest::keyClick(f.box(), Qt::Key_Home, Qt::ControlModifier);
        for (int r = 1; r < from; ++r)
            QTest::keyClick(f.box(), Qt::Key_Down);
        QTest::keyClick(f.box(), Qt::Key_F7);
        QTRY_COMPARE(f.row(), to);
        QCOMPARE(f.translated(), ToDisplay(f.window.Entries[std::size_t(to - 1)].Translated));
        QCOMPARE(f.focus(), f.box());
    }
    QVERIFY(f.prompts.messages.isEmpty());

    // The only one left is the current row: found after going round.
    f.typeOver("Save {0} now");
    QTest::keyClick(f.box(), Qt::Key_F7);
    QTRY_COMPARE(f.row(), 5);
    f.typeOver("Delete it");
    // From the grid, with the key of the menu item.
    f.window.sgTranslation->setFocus();
    QTest::keyClick(f.window.sgTranslation, Qt::Key_F7);
    QCOMPARE(f.row(), 5);
    QCOMPARE(f.prompts.messages.size(), 1);
    QCOMPARE(f.prompts.messages[0].caption, kAppTitle);
    QCOMPARE(f.prompts.messages[0].text, QString("No misspelled words."));
}

void TestSpellingWindow::nextMisspellingStopsAtAPlaceholder()
{
    SpellingFixture f(Document());
    QTest::keyClick(f.box(), Qt::Key_Down);
    f.typeOver("Save now");  // "{0}" dropped
    QTest::keyClick(f.box(), Qt::Key_F7);
    QCOMPARE(f.prompts.errors.size(), 1);
    QCOMPARE(f.prompts.errors[0].text, ToDisplay(kParametersMismatch));
    QCOMPARE(f.row(), 2);
    QCOMPARE(f.focus(), f.box());
    QVERIFY(f.prompts.messages.isEmpty());
}

void TestSpellingWindow::dictionaryMenu()
{
    SpellingFixture f({{"House", "Haus"}, {"Home", "house"}}, QString::fromUtf8("Deutsch"));
    QMenu *edit = f.window.mnuEdit;
    QVERIFY(edit->actions().contains(f.window.mnuEditSpelling->menuAction()));
    QStringList items;
    for (QAction *a : f.window.mnuEditSpelling->actions())
        items << (a->isSeparator() ? QString("-") : a->text() + (a->isChecked() ? "*" : ""));
    QCOMPARE(items, (QStringList{"Check Spelling as You &Type*", "&Next Misspelling", "-", "German (Belgium)",
                                 "German (Germany)*", "German (Luxembourg)", "English (United States)", "Russian (Russia)",
                                 "N&one"}));
    QCOMPARE(f.window.mnuEditNextMisspelling->shortcut(), QKeySequence(Qt::Key_F7));

    // The Language box names the dictionary: Deutsch, then English typed in.
    QTRY_VERIFY(!f.box()->misspelled().empty() || f.underlined().isEmpty());
    QTRY_VERIFY(f.underlined().isEmpty());  // "Haus" is German
    QTest::keyClick(f.box(), Qt::Key_Down);
    QTRY_COMPARE(f.underlined(), QStringList{"house"});
    f.window.ebxLanguage->setFocus();
    f.window.ebxLanguage->selectAll();
    f.type(f.window.ebxLanguage, "en");
    QVERIFY(f.window.findChild<QAction *>("mnuEditSpellingDictionary_en_US")->isChecked());
    f.clickRow(2);
    QTRY_VERIFY(f.underlined().isEmpty());

    // A dictionary chosen holds over the Language box.
    f.window.findChild<QAction *>("mnuEditSpellingDictionary_de_DE")->trigger();
    QTRY_COMPARE(f.underlined(), QStringList{"house"});
    f.window.ebxLanguage->setFocus();
    f.window.ebxLanguage->selectAll();
    f.type(f.window.ebxLanguage, "English");
    QVERIFY(f.window.findChild<QAction *>("mnuEditSpellingDictionary_de_DE")->isChecked());
    f.clickRow(2);
    QCOMPARE(f.underlined(), QStringList{"house"});

    // None: nothing underlined, nothing to look for.
    f.window.mnuEditSpellingNone->trigger();
    QVERIFY(f.underlined().isEmpty());
    QTest::keyClick(f.box(), Qt::Key_F7);
    QCOMPARE(f.prompts.messages.size(), 1);
    QCOMPARE(f.prompts.messages[0].text,
             QString("No spelling dictionary is chosen: choose one under Edit > Spelling."));
}

void TestSpellingWindow::noDictionaryInstalled()
{
    QTemporaryDir empty;
    qputenv("HALVORN_DICTIONARY_PATH", empty.path().toLocal8Bit());
    SpellingFixture f(Document());
    qunsetenv("HALVORN_DICTIONARY_PATH");
    QVERIFY(f.window.mnuEditSpellingDictionaries.isEmpty());
    QVERIFY(f.window.mnuEditSpellingNone->isChecked());
    f.typeOver("Opne the fiel");
    QVERIFY(f.underlined().isEmpty());
    QTest::keyClick(f.box(), Qt::Key_F7);
    QCOMPARE(f.row(), 1);
    QCOMPARE(f.prompts.messages.size(), 1);
    QCOMPARE(f.prompts.messages[0].text, QString("No spelling dictionary is installed. Install one of the hunspell "
                                                 "packages for your language, such as hunspell-de-de."));
}

void TestSpellingWindow::longSearchShowsProgressAndCancels()
{
    // Long known texts, the unknown word in the last entry only: seconds
    // of looking, of which Escape cuts all but the first half.
    TEntryList entries;
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "a ";
    for (int i = 0; i < 50000; ++i)
        entries.push_back({"Text " + std::to_string(i), text});
    entries.back().Translated = "Qwzxly";
    SpellingFixture f(std::move(entries));

    // The window stays responsive while it looks: the progress window
    // comes, and Escape there cancels.
    QString title;
    QString name;
    QTimer escape;
    connect(&escape, &QTimer::timeout, [&] {
        if (auto *progress = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget())) {
            title = progress->windowTitle();
            name = progress->objectName();
            QTest::keyClick(progress, Qt::Key_Escape);
        }
    });
    escape.start(50);
    QTest::keyClick(f.box(), Qt::Key_F7);
    escape.stop();
    QCOMPARE(name, QString("dlgSpellingProgress"));
    QCOMPARE(title, kAppTitle);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(f.row(), 1);
    QVERIFY(f.prompts.messages.isEmpty());
    QTRY_COMPARE(f.focus(), f.box());
}

void TestSpellingWindow::cyrillicCodePage()
{
    if (CodePage::System().name() != "CP1251")
        QSKIP("for a Cyrillic code page: the run under LC_ALL=ru_RU.UTF-8");
    auto cp = [](const char *utf8) { return FromDisplay(QString::fromUtf8(utf8)).value(); };
    // Texts in CP1251, the dictionary in UTF-8.
    SpellingFixture f({{"Open file", cp("Открыть фаил")}}, QString::fromUtf8("Русский"));
    QTRY_COMPARE(f.underlined(), QStringList{QString::fromUtf8("фаил")});
    QMenu *menu = f.contextMenuAt(10);
    SpellingFixture::click(menu, SpellingFixture::item(menu, QString::fromUtf8("файл")));
    QCOMPARE(f.window.Entries[0].Translated, cp("Открыть файл"));
    QVERIFY(f.underlined().isEmpty());
}

// An abbreviation the dictionary has with its period is not underlined
// with it, in the box and for F7, as qrx check takes it.
void TestSpellingWindow::abbreviationsWithTheirPeriod()
{
    SpellingFixture f({{"Hour", "Eine Std lang usw"},
                       {"Wait", "Es dauert ca. 5 Min. oder eine Std. usw."},
                       {"House", "Das Hsua."}},
                      QString::fromUtf8("Deutsch"));
    QTRY_COMPARE(f.underlined(), (QStringList{"Std", "usw"}));  // the dictionary loaded
    // F7 from the first row passes over the second to the third.
    QTest::keyClick(f.box(), Qt::Key_F7);
    QTRY_COMPARE(f.row(), 3);
    QCOMPARE(f.underlined(), QStringList{"Hsua"});
    QTest::keyClick(f.box(), Qt::Key_Up);
    QCOMPARE(f.row(), 2);
    QVERIFY(f.underlined().isEmpty());

    f.typeOver("Das Hsua. und eine Std. lang, Std usw.");
    QCOMPARE(f.underlined(), (QStringList{"Hsua", "Std"}));
    QVERIFY(f.redPixelsUnder(4, 8) > 0);
    QCOMPARE(f.redPixelsUnder(19, 23), 0);  // "Std."
    QVERIFY(f.redPixelsUnder(30, 33) > 0);  // "Std"
}

QTEST_MAIN(TestSpellingWindow)
#include "tst_spellingwindow.moc"
