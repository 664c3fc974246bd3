// Every file of the fuzz corpus and every crash input the fuzzer ever found,
// through the reader, with the same checks the fuzz target makes.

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

    int corpusFiles = 0;
    for (const char *dir : {"corpus", "crashes"}) {
        const QDir d(QStringLiteral(HALVORN_FUZZ_DIR "/") + dir);
        QVERIFY2(d.exists(), qPrintable(d.path()));
        for (const QFileInfo &info : d.entryInfoList(QDir::Files, QDir::Name)) {
            QTest::newRow(qPrintable(QString(dir) + "/" + info.fileName())) << info.filePath();
            if (QString(dir) == "corpus")
                ++corpusFiles;
        }
    }
    // An empty or misplaced corpus would make this test pass on nothing.
    QVERIFY2(corpusFiles >= 5, "the fuzz corpus is missing");
}

void TestFuzzCorpus::replay()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
    const QByteArray bytes = file.readAll();
    const std::string problem =
        halvorn::CheckReader(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    QVERIFY2(problem.empty(), problem.c_str());
}

QTEST_APPLESS_MAIN(TestFuzzCorpus)
#include "tst_fuzzcorpus.moc"
