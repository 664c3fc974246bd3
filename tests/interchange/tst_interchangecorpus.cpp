// Every file of the PO, CSV, XLIFF and TMX fuzz corpus and every crash input
// the fuzzer ever found, through qrx's readers and writers, with the same checks
// the fuzz target makes.

#include "InterchangeCheck.h"

#include <QtTest>

class TestInterchangeCorpus : public QObject {
    Q_OBJECT

private slots:
    void replay_data();
    void replay();
};

void TestInterchangeCorpus::replay_data()
{
    QTest::addColumn<QString>("path");

    int corpusFiles = 0;
    for (const char *dir : {"corpus-interchange", "crashes-interchange"}) {
        const QDir d(QStringLiteral(HALVORN_FUZZ_DIR "/") + dir);
        QVERIFY2(d.exists(), qPrintable(d.path()));
        for (const QFileInfo &info : d.entryInfoList(QDir::Files, QDir::Name)) {
            QTest::newRow(qPrintable(QString(dir) + "/" + info.fileName())) << info.filePath();
            if (QString(dir) == "corpus-interchange")
                ++corpusFiles;
        }
    }
    // An empty or misplaced corpus would make this test pass on nothing.
    QVERIFY2(corpusFiles >= 5, "the interchange fuzz corpus is missing");
}

void TestInterchangeCorpus::replay()
{
    QFETCH(QString, path);
    static const halvorn::CodePage codePage = *halvorn::CodePage::Load("CP1252");
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
    const QByteArray bytes = file.readAll();
    const std::string problem =
        qrx::CheckInterchange(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), codePage);
    QVERIFY2(problem.empty(), problem.c_str());
}

QTEST_APPLESS_MAIN(TestInterchangeCorpus)
#include "tst_interchangecorpus.moc"
