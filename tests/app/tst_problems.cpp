// The problems of the translations marked in the window: the warning sign
// and tooltips as the translator types, Next and Previous Problem, a file's
// problems once it is opened, the same rows and words as qrx check
// --strict; and the File keys and the title that names the file.

#include "TestPrompts.h"

#include "CodePage.h"
#include "DisplayText.h"
#include "Problems.h"
#include "Recovery.h"
#include "TextView.h"

#include <QAction>
#include <QClipboard>
#include <QIcon>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTextDocumentFragment>

#include <map>

using namespace halvorn;

namespace {

const QString kDash = QStringLiteral(" \u2013 ");

// Bytes in the code page (CP1252 here) from UTF-8 source text.
std::string Cp(const char *utf8)
{
    return FromDisplay(QString::fromUtf8(utf8)).value();
}

// The catalogue's entries, in the order the window shows them.
TEntryList Catalogue()
{
    TEntryList entries;
    MergeEnglishStrings(entries);
    return entries;
}

void Translate(TEntryList &entries, std::string_view english, const std::string &translated)
{
    for (TTranslationEntry &e : entries)
        if (e.English == english) {
            e.Translated = translated;
            return;
        }
    qFatal("no entry for %.*s", int(english.size()), english.data());
}

struct ProblemsFixture : WindowFixture {
    QTemporaryDir dir;
    Problems *problems = window.findChild<Problems *>();

    // The window's list for a row, as its tooltip shows it, in plain text.
    QString cellTip(int row) const
    {
        const QModelIndex cell = window.sgTranslation->model()->index(row - 1, TranslationGrid::colTranslated);
        return Plain(cell.data(Qt::ToolTipRole).toString());
    }
    bool cellSign(int row) const
    {
        const QModelIndex cell = window.sgTranslation->model()->index(row - 1, TranslationGrid::colTranslated);
        return !cell.data(Qt::DecorationRole).value<QIcon>().isNull();
    }
    bool englishSign(int row) const
    {
        const QModelIndex cell = window.sgTranslation->model()->index(row - 1, TranslationGrid::colEnglish);
        return !cell.data(Qt::DecorationRole).value<QIcon>().isNull();
    }
    QString boxTip() const { return Plain(window.ebxTranslated->toolTip()); }
    static QString Plain(const QString &tip)
    {
        if (tip.isEmpty())
            return tip;
        return QTextDocumentFragment::fromHtml(tip).toPlainText().replace(QChar::LineSeparator, u'\n')
            .replace(QChar::Nbsp, u' ');
    }
    // Each row with problems and its list, as the window has them.
    std::map<int, QString> marked() const
    {
        std::map<int, QString> rows;
        for (std::size_t i = 0; i < window.Entries.size(); ++i)
            if (const std::string p = problems->problemsOf(i); !p.empty())
                rows[int(i) + 1] = QString::fromStdString(p);
        return rows;
    }
    void press(QKeySequence keys)
    {
        QTest::keySequence(focus() ? focus() : static_cast<QWidget *>(&window), keys);
    }
    void open(const QString &path)
    {
        prompts.setNextFileName(path);
        press(QKeySequence("Ctrl+O"));
        if (window.FileName != path)
            qFatal("Ctrl+O did not open %s", qPrintable(path));
    }
    // Clicks the row and types over its translation.
    void typeAt(int row, const QString &text)
    {
        clickRow(row);
        QTest::keyClick(window.ebxTranslated, Qt::Key_A, Qt::ControlModifier);
        type(window.ebxTranslated, text);
    }
    QString file(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
};

}  // namespace

class TestProblems : public QObject {
    Q_OBJECT
private slots:
    void typedProblemsMarkedAndVisitedByF8();
    void openedFileShowsTheProblemsQrxCheckFinds();
    void translationOfRepeatedEnglishComparedAsTyped();
    void longRowCheckedBesideTheWindow();
    void restoredChangesAreChecked();
    void largeDocumentCheckedAndNewerOneCancelsIt();
    void fileKeysAndTitle();
};

void TestProblems::typedProblemsMarkedAndVisitedByF8()
{
    ProblemsFixture f;
    f.press(QKeySequence("Ctrl+N"));
    QTRY_VERIFY(!f.problems->checking());
    QVERIFY(f.marked().empty());

    const int user = f.rowOf("A user by that name already exists.");
    const int watched = f.rowOf("Set {0} watched by {1}?");
    QVERIFY(user < watched);
    const QString endStop =
        QStringLiteral("warning: the English text ends with \".\", the translation with no end punctuation");
    const QString endQuestion =
        QStringLiteral("warning: the English text ends with \"?\", the translation with no end punctuation");

    f.typeAt(user, QString::fromUtf8("Ein Benutzer dieses Namens existiert bereits"));
    QCOMPARE(f.cellTip(user), endStop);
    QVERIFY(f.cellSign(user));
    QVERIFY(!f.englishSign(user));
    QCOMPARE(f.boxTip(), endStop);  // while its row is shown
    f.typeAt(watched, QString::fromUtf8("{0} von {1} gesehen"));
    QCOMPARE(f.cellTip(watched), endQuestion);
    QCOMPARE(f.boxTip(), endQuestion);
    QVERIFY(f.prompts.errors.isEmpty());  // nothing refused
    QVERIFY(f.cellSign(user));

    // Round the grid both ways from row 1; another row shown has its own tooltip.
    QTest::keyClick(f.window.ebxTranslated, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(f.row(), 1);
    QCOMPARE(f.boxTip(), QString());
    const struct {
        QKeySequence key;
        int row;
    } moves[] = {{Qt::Key_F8, user}, {Qt::Key_F8, watched}, {Qt::Key_F8, user},
                 {Qt::SHIFT | Qt::Key_F8, watched}, {Qt::SHIFT | Qt::Key_F8, user}};
    for (const auto &move : moves) {
        f.press(move.key);
        QCOMPARE(f.row(), move.row);
        QCOMPARE(f.focus(), f.window.ebxTranslated);
        QCOMPARE(f.boxTip(), move.row == user ? endStop : endQuestion);
    }

    // Corrected, the mark goes; with none left, F8 says so and stays.
    f.type(f.window.ebxTranslated, QString::fromUtf8("Ein Benutzer dieses Namens existiert bereits."));
    QVERIFY(!f.cellSign(user));
    QCOMPARE(f.cellTip(user), QString());
    QCOMPARE(f.boxTip(), QString());
    f.typeAt(watched, QString::fromUtf8("{0} von {1} gesehen?"));
    QVERIFY(!f.cellSign(watched));
    QVERIFY(f.marked().empty());
    for (const QKeySequence &key : {QKeySequence(Qt::Key_F8), QKeySequence(Qt::SHIFT | Qt::Key_F8)}) {
        f.prompts.messages.clear();
        f.press(key);
        QCOMPARE(f.row(), watched);
        QCOMPARE(f.prompts.messages.size(), 1);
        QCOMPARE(f.prompts.messages[0].caption, kAppTitle);
        QCOMPARE(f.prompts.messages[0].text, QStringLiteral("No problems found."));
    }

    // A dropped placeholder is still refused before the move, as before.
    f.typeAt(watched, QString::fromUtf8("{0} gesehen?"));
    f.prompts.messages.clear();
    f.press(Qt::Key_F8);
    QCOMPARE(f.prompts.errors.size(), 1);
    QCOMPARE(f.prompts.errors[0].caption, QStringLiteral("Error"));
    QVERIFY(f.prompts.messages.isEmpty());
    QCOMPARE(f.row(), watched);
}

void TestProblems::openedFileShowsTheProblemsQrxCheckFinds()
{
    ProblemsFixture f;
    TEntryList entries = Catalogue();
    const std::vector<std::pair<std::string, std::string>> mistakes = {
        {"Set {0} watched by {1}?", "<b>{0}</b> gesehen?"},      // a placeholder dropped, markup quoted
        {"Set {0} DVDs watched by {1}?", "{0} DVDs von {1} {2} gesehen?"},  // one the English text lacks
        {"1 hour", "2 Stunden"},                                             // numbers
        {"A retailer by that name already exists.", Cp("Ein Händler dieses Namens existiert bereits!")},
        {"Collection number is too large.", "Collection number is too large."},  // the English text itself
        {"DVD file format not recognized.", " DVD-Dateiformat nicht erkannt."},  // a space at the start
        {"Please enter the parental control password.", std::string(200, 'x') + "."},  // too long
        {"Collection file format not recognized.", "Sammlungsdateiformat\nnicht erkannt."},  // a line break
        {"Add profile manually...", Cp("Profil manuell hinzufügen…")},  // the same ellipsis: no problem
        {"A user by that name already exists.", "Ein Benutzer dieses Namens existiert bereits."},  // none
    };
    for (const auto &[english, translated] : mistakes)
        Translate(entries, english, translated);
    // The same English text twice, translated otherwise the second time.
    entries.push_back({"2 hours", "2 Stunden"});
    Translate(entries, "2 hours", "Zwei Stunden");
    const QString path = f.file("mistakes.qrx");
    QVERIFY(WriteBytes(path, SerializeTranslationFile("Deutsch", "Anna", entries)));

    f.open(path);
    QTRY_VERIFY(!f.problems->checking());
    const std::map<int, QString> window = f.marked();
    QCOMPARE(window.size(), std::size_t(9));
    QVERIFY(window.count(f.rowOf("Set {0} watched by {1}?")));
    QVERIFY(!window.count(f.rowOf("Add profile manually...")));
    QVERIFY(!window.count(f.rowOf("A user by that name already exists.")));
    for (int row = 1; row < f.window.sgTranslation->rowCount(); ++row) {
        const auto it = window.find(row);
        QCOMPARE(f.cellTip(row), it == window.end() ? QString() : it->second);
        QCOMPARE(f.cellSign(row), it != window.end());
    }

    // qrx checks the file as the window saves it, in the window's order.
    const QString saved = f.file("saved.qrx");
    f.prompts.setNextFileName(saved);
    f.press(QKeySequence("Ctrl+Shift+S"));
    QCOMPARE(f.window.FileName, saved);
    QProcess qrx;
    qrx.start(QStringLiteral(QRX_PROGRAM), {"check", "--strict", saved});
    QVERIFY(qrx.waitForFinished(30000));
    QCOMPARE(qrx.exitCode(), 1);
    std::map<int, QString> printed;
    const QRegularExpression entryLine("^" + QRegularExpression::escape(saved) + ": entry (\\d+) ");
    for (const QString &line : QString::fromUtf8(qrx.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = entryLine.match(line);
        if (!m.hasMatch())
            continue;
        const int row = m.captured(1).toInt();
        const std::string english = CodePage::System().toUtf8(f.window.Entries[row - 1].English);
        const QString prefix = saved + ": entry " + QString::number(row) + " (" +
                               QString::fromStdString(qrx::QuoteText(english)) + "): ";
        QVERIFY2(line.startsWith(prefix), qPrintable(line));
        const QString words = line.mid(prefix.size());
        if (words.startsWith("note: "))
            continue;
        QString &list = printed[row];
        list += (list.isEmpty() ? "" : "\n") + words;
    }
    QCOMPARE(printed, window);
}

void TestProblems::translationOfRepeatedEnglishComparedAsTyped()
{
    ProblemsFixture f;
    TEntryList entries = Catalogue();
    Translate(entries, "Add", Cp("Hinzufügen"));
    entries.push_back({"Add", Cp("Hinzufügen")});
    const QString path = f.file("twice.qrx");
    QVERIFY(WriteBytes(path, SerializeTranslationFile("Deutsch", "Anna", entries)));
    f.open(path);
    QTRY_VERIFY(!f.problems->checking());
    QVERIFY(f.marked().empty());

    const int first = f.rowOf("Add");
    QCOMPARE(f.window.Entries[std::size_t(first)].English, std::string("Add"));
    const int second = first + 1;
    QSignalSpy checked(f.problems, &Problems::documentChecked);
    f.typeAt(second, "Anfügen");
    QVERIFY(checked.wait());
    const QString otherwise = QStringLiteral("warning: translated otherwise than in entry %1 (\"Hinzufügen\")").arg(first);
    QCOMPARE(f.cellTip(second), otherwise);
    QCOMPARE(f.boxTip(), otherwise);
    f.typeAt(second, "Hinzufügen");
    QVERIFY(checked.wait());
    QVERIFY(f.marked().empty());
    QCOMPARE(f.boxTip(), QString());
}

void TestProblems::longRowCheckedBesideTheWindow()
{
    ProblemsFixture f;
    f.press(QKeySequence("Ctrl+N"));
    const int user = f.rowOf("A user by that name already exists.");
    f.clickRow(user);
    QApplication::clipboard()->setText(QString(200000, u'x'));
    QTest::keyClick(f.window.ebxTranslated, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(f.window.Entries[std::size_t(user - 1)].Translated.size(), std::size_t(200000));
    const QString found = QStringLiteral(
        "warning: the English text ends with \".\", the translation with no end punctuation\n"
        "warning: the translation has 200000 characters, more than three times the 35 of its English text");
    QTRY_VERIFY(f.problems->idle());
    QCOMPARE(f.cellTip(user), found);
    QCOMPARE(f.boxTip(), found);

    // Another long text pasted and typed over at once: what is left is
    // the last text's.
    QApplication::clipboard()->setText(QString(200000, u'y'));
    QTest::keyClick(f.window.ebxTranslated, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(f.window.ebxTranslated, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(f.window.Entries[std::size_t(user - 1)].Translated[0], 'y');
    QTest::keyClick(f.window.ebxTranslated, Qt::Key_A, Qt::ControlModifier);
    f.type(f.window.ebxTranslated, "Ein Benutzer dieses Namens existiert bereits.");
    QTRY_VERIFY(f.problems->idle());
    QCOMPARE(f.cellTip(user), QString());
    QVERIFY(!f.cellSign(user));
    QVERIFY(f.marked().empty());
}

// A new translation's changes left by a window that went, restored by the
// next one: its rows are checked, and the title says what it is.
void TestProblems::restoredChangesAreChecked()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("recovery");
    const QString endQuestion =
        QStringLiteral("warning: the English text ends with \"?\", the translation with no end punctuation");
    int watched = 0;
    {
        ProblemsFixture a;
        a.window.setRecoveryFolder(folder);
        a.press(QKeySequence("Ctrl+N"));
        watched = a.rowOf("Set {0} watched by {1}?");
        a.typeAt(watched, "{0} von {1} gesehen");
        QVERIFY(a.window.recovery()->flush(std::chrono::seconds(10)));
    }
    ProblemsFixture b;
    b.window.setRecoveryFolder(folder);
    b.prompts.setNextAnswer(Answer::Yes);
    QVERIFY(b.window.OfferRecovery());
    QTRY_VERIFY(!b.problems->checking());
    QCOMPARE(b.marked(), (std::map<int, QString>{{watched, endQuestion}}));
    QVERIFY(b.cellSign(watched));
    QCOMPARE(b.window.windowTitle(), "*Untitled" + kDash + kAppTitle);
}

void TestProblems::largeDocumentCheckedAndNewerOneCancelsIt()
{
    ProblemsFixture f;
    // Every row ends without the English text's full stop; they come
    // before the catalogue's texts.
    constexpr int kRows = 200000;
    TEntryList entries(kRows);
    for (int i = 0; i < kRows; ++i) {
        char english[32];
        std::snprintf(english, sizeof english, "!Text %07d.", i);
        entries[std::size_t(i)] = {english, std::string(english, std::strlen(english) - 1)};
    }
    const QString path = f.file("large.qrx");
    QVERIFY(WriteBytes(path, SerializeTranslationFile("Deutsch", "Anna", entries)));

    // F8 right after opening waits for the rows still to check.
    f.open(path);
    f.press(Qt::Key_F8);
    QVERIFY(!f.problems->checking());
    QCOMPARE(f.row(), 2);
    QCOMPARE(f.marked().size(), std::size_t(kRows));
    f.press(Qt::SHIFT | Qt::Key_F8);
    QCOMPARE(f.row(), 1);
    f.press(Qt::SHIFT | Qt::Key_F8);
    QCOMPARE(f.row(), kRows);

    // Opened again and replaced: nothing of its check is left.
    // (Row 1 shown in the translation box that holds the focus counts as
    // typed: the unsaved changes are not saved.)
    f.prompts.setNextAnswer(Answer::No);
    f.open(path);
    QVERIFY(f.problems->checking());
    // Replaced while its marks come in, some of them still on their way.
    QTRY_VERIFY(!f.marked().empty());
    QVERIFY(f.problems->checking());
    f.prompts.setNextAnswer(Answer::No);
    f.press(QKeySequence("Ctrl+N"));
    QCOMPARE(f.window.Entries.size(), Catalogue().size());
    QTRY_VERIFY(!f.problems->checking());
    QTest::qWait(50);  // what the old check had sent is delivered
    QVERIFY(f.marked().empty());
    for (int row = 1; row <= 20; ++row)
        QVERIFY(!f.cellSign(row));
    f.prompts.messages.clear();
    f.press(Qt::Key_F8);
    QCOMPARE(f.prompts.messages.size(), 1);
    QCOMPARE(f.prompts.messages[0].text, QStringLiteral("No problems found."));
}

void TestProblems::fileKeysAndTitle()
{
    ProblemsFixture f;
    const struct {
        QAction *item;
        QKeySequence::StandardKey standard;
        const char *keys;
        const char *caption;
    } items[] = {{f.window.mnuFileNew, QKeySequence::New, "Ctrl+N", "&New Translation File"},
                 {f.window.mnuFileOpen, QKeySequence::Open, "Ctrl+O", "&Open Translation File..."},
                 {f.window.mnuFileSave, QKeySequence::Save, "Ctrl+S", "&Save"},
                 {f.window.mnuFileSaveAs, QKeySequence::SaveAs, "Ctrl+Shift+S", "Save &As..."},
                 {f.window.mnuFileExit, QKeySequence::Quit, "Ctrl+Q", "E&xit"}};
    for (const auto &item : items) {
        // The desktop's key, where its theme names one (this platform's
        // names no Save As key).
        if (!QKeySequence::keyBindings(item.standard).isEmpty())
            QCOMPARE(item.item->shortcut(), QKeySequence(item.standard));
        QCOMPARE(item.item->shortcut(), QKeySequence(QString::fromLatin1(item.keys)));
        QCOMPARE(item.item->text(), QString::fromLatin1(item.caption));
    }
    QCOMPARE(f.window.mnuFile->title(), QStringLiteral("File"));
    QCOMPARE(f.window.mnuEditNextProblem->shortcut(), QKeySequence(Qt::Key_F8));
    QCOMPARE(f.window.mnuEditPreviousProblem->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F8));

    // The program's name alone at start; a cancelled Open changes nothing.
    QCOMPARE(f.window.windowTitle(), kAppTitle);
    f.prompts.setNextFileName(QString());
    f.press(QKeySequence("Ctrl+O"));
    QCOMPARE(f.window.windowTitle(), kAppTitle);

    f.press(QKeySequence("Ctrl+N"));
    QCOMPARE(f.window.windowTitle(), "Untitled" + kDash + kAppTitle);
    f.typeAt(1, "Zubehör");
    QCOMPARE(f.window.windowTitle(), "*Untitled" + kDash + kAppTitle);
    const QString de = f.file("de.qrx");
    f.prompts.setNextFileName(de);
    f.press(QKeySequence("Ctrl+S"));
    QCOMPARE(f.window.windowTitle(), "de.qrx" + kDash + kAppTitle);
    f.type(f.window.ebxTranslated, "x");
    QCOMPARE(f.window.windowTitle(), "*de.qrx" + kDash + kAppTitle);
    f.press(QKeySequence("Ctrl+S"));  // to the same file, without asking
    QCOMPARE(f.prompts.saveDialogs.size(), 1);
    QCOMPARE(f.window.windowTitle(), "de.qrx" + kDash + kAppTitle);
    auto saved = ParseTranslationFile(ReadBytes(de));
    QVERIFY(std::holds_alternative<TranslationFile>(saved));
    QCOMPARE(std::get<TranslationFile>(saved).Entries[0].Translated, Cp("Zubehörx"));

    // (Opened while the translation box holds the focus, row 1's text put
    // into it would count as typed.)
    f.window.sgTranslation->setFocus();
    const QString fr = f.file("fr.qrx");
    QVERIFY(WriteBytes(fr, SerializeTranslationFile("Fran\xE7" "ais", "", Catalogue())));
    f.open(fr);
    QCOMPARE(f.window.windowTitle(), "fr.qrx" + kDash + kAppTitle);
    // The message boxes keep the program's name as their caption.
    f.prompts.setNextFileName(f.file("missing.qrx"));
    f.press(QKeySequence("Ctrl+O"));
    QCOMPARE(f.prompts.errors.size(), 1);
    QCOMPARE(f.prompts.errors[0].caption, kAppTitle);
    QCOMPARE(f.window.windowTitle(), "fr.qrx" + kDash + kAppTitle);

    // Ctrl+Q closes the window, asking first when there are unsaved changes.
    f.typeAt(1, "Zubehör");
    f.prompts.setNextAnswer(Answer::Cancel);
    f.press(QKeySequence("Ctrl+Q"));
    QCOMPARE(f.prompts.questions.size(), 1);
    QVERIFY(f.window.isVisible());
    f.prompts.setNextAnswer(Answer::No);
    f.press(QKeySequence("Ctrl+Q"));
    QVERIFY(!f.window.isVisible());
}

QTEST_MAIN(TestProblems)
#include "tst_problems.moc"
