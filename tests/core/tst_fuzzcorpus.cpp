// Every file of the fuzz corpora and every crash input the fuzzer ever
// found, through the translation file reader or the recovery journal
// reader, with the same checks the fuzz targets make.

#include "JournalCheck.h"
#include "ReaderCheck.h"

#include <QtTest>

class TestFuzzCorpus : public QObject {
    Q_OBJECT

private slots:
    void replay_data();
    void replay();
};

void TestFuzzCorpus::replay_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("journal");

    for (const bool journal : {false, true}) {
        int corpusFiles = 0;
        const QString corpus = journal ? "corpus-journal" : "corpus";
        for (const QString &dir : {corpus, QString(journal ? "crashes-journal" : "crashes")}) {
            const QDir d(QStringLiteral(HALVORN_FUZZ_DIR "/") + dir);
            QVERIFY2(d.exists(), qPrintable(d.path()));
            for (const QFileInfo &info : d.entryInfoList(QDir::Files, QDir::Name)) {
                QTest::newRow(qPrintable(dir + "/" + info.fileName())) << info.filePath() << journal;
                if (dir == corpus)
                    ++corpusFiles;
            }
        }
        // An empty or misplaced corpus would make this test pass on nothing.
        QVERIFY2(corpusFiles >= 4, "a fuzz corpus is missing");
    }
}

void TestFuzzCorpus::replay()
{
    QFETCH(QString, path);
    QFETCH(bool, journal);
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
    const QByteArray bytes = file.readAll();
    const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    const std::string problem = journal ? halvorn::CheckJournalInput(view) : halvorn::CheckReader(view);
    QVERIFY2(problem.empty(), problem.c_str());
}

QTEST_APPLESS_MAIN(TestFuzzCorpus)
#include "tst_fuzzcorpus.moc"
