// Typing in the locale's code page. Run once per locale (see CMakeLists.txt):
// LC_ALL decides the code page, as on a translator's desktop.

#include "TestPrompts.h"

#include "CodePage.h"
#include "DisplayText.h"
#include "Find.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>

using namespace halvorn;

class TestWindowCodePage : public QObject {
    Q_OBJECT
private slots:
    void lettersAreStoredAsTheCodePagesBytes();
    void charactersOutsideTheCodePageAreRefused();
    void findIgnoresTheCaseOfTheCodePagesLetters();
};

namespace {

struct LocaleCase {
    QString codePage;
    QString letters;
    std::string bytes;
    QString foreign;  // a character the code page has no byte for
};

LocaleCase CurrentCase()
{
    const std::string locale = CodePage::LocaleFromEnvironment();
    if (locale.rfind("pl", 0) == 0)
        return {"CP1250", QString::fromUtf8("Zażółć gęślą"), "Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9",
                QString::fromUtf8("ж")};
    if (locale.rfind("ru", 0) == 0)
        return {"CP1251", QString::fromUtf8("Привет, ёж"), "\xCF\xF0\xE8\xE2\xE5\xF2, \xB8\xE6",
                QString::fromUtf8("ł")};
    qFatal("run this test with LC_ALL set to a Polish or Russian locale, not %s", locale.c_str());
}

}  // namespace

void TestWindowCodePage::lettersAreStoredAsTheCodePagesBytes()
{
    const LocaleCase c = CurrentCase();
    QCOMPARE(QString::fromStdString(CodePage::System().name()), c.codePage);
    WindowFixture f;
    f.window.mnuFileNew->trigger();
    f.type(f.window.ebxLanguage, c.letters);
    f.clickRow(1);
    f.type(f.window.ebxTranslated, c.letters);
    QCOMPARE(f.window.Entries[0].Translated, c.bytes);
    QCOMPARE(FromDisplay(f.window.ebxLanguage->text()).value(), c.bytes);
    // And back: the grid shows the letters.
    const auto *model = f.window.sgTranslation->model();
    QCOMPARE(model->data(model->index(0, 1)).toString(), c.letters);
}

void TestWindowCodePage::charactersOutsideTheCodePageAreRefused()
{
    const LocaleCase c = CurrentCase();
    WindowFixture f;
    f.window.mnuFileNew->trigger();
    f.clickRow(1);
    f.type(f.window.ebxTranslated, "ab");
    f.window.Modified = false;
    f.type(f.window.ebxTranslated, c.foreign);
    QCOMPARE(f.translated(), QString("ab"));
    // A paste holding one such character is refused whole.
    QGuiApplication::clipboard()->setText("x" + c.foreign + "y");
    f.window.ebxTranslated->paste();
    QCOMPARE(f.translated(), QString("ab"));
    QCOMPARE(f.window.Entries[0].Translated, std::string("ab"));
    QVERIFY(!f.window.Modified);
}

void TestWindowCodePage::findIgnoresTheCaseOfTheCodePagesLetters()
{
    const LocaleCase c = CurrentCase();
    WindowFixture f;
    f.window.mnuFileNew->trigger();
    f.clickRow(1);
    f.type(f.window.ebxTranslated, c.letters);
    QTest::keyClick(f.window.ebxTranslated, Qt::Key_Down);

    // Typed in capitals into the Find window; found in row 1, round the end.
    QTest::keyClick(f.window.ebxTranslated, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(f.window.frmFind);
    f.type(f.window.frmFind->ebxFindWhat, c.letters.toUpper());
    QCOMPARE(f.window.frmFind->ebxFindWhat->text(), c.letters.toUpper());
    QTest::keyClick(f.window.frmFind->ebxFindWhat, Qt::Key_Return);
    QVERIFY(f.prompts.messages.isEmpty());
    QCOMPARE(f.row(), 1);

    // With the case matched, only the text as typed is found.
    QTest::mouseClick(f.window.frmFind->chkMatchCase, Qt::LeftButton);
    QTest::keyClick(f.window.frmFind->ebxFindWhat, Qt::Key_Return);
    QCOMPARE(f.prompts.messages.size(), 1);
    f.window.frmFind->ebxFindWhat->selectAll();
    f.type(f.window.frmFind->ebxFindWhat, c.letters);
    QTest::keyClick(f.window.frmFind->ebxFindWhat, Qt::Key_Return);
    QCOMPARE(f.prompts.messages.size(), 1);
    QCOMPARE(f.row(), 1);
}

QTEST_MAIN(TestWindowCodePage)
#include "tst_window_codepage.moc"
