// The document's signals as its followers rely on them: the journal reads a
// translation's old text when told it is about to change and writes the
// new one when told it changed; it takes the changed entries by their
// English texts before a sort and puts them back after it; a text set again
// unchanged still marks the document modified, and reaches no follower of
// the entries.

#include "EditorDocument.h"

#include <QtTest>

#include <functional>
#include <string>

using namespace halvorn;

namespace {

// What the document said, one line a signal, with what its entries held
// at that moment.
struct Recorder {
    explicit Recorder(EditorDocument &d)
    {
        using Field = EditorDocument::Field;
        auto entry = [&d](std::size_t i) {
            return QString::fromStdString(std::string(d.Entries[i].English.view()) + "=" +
                                          std::string(d.Entries[i].Translated.view()));
        };
        auto field = [&d](Field f) {
            return f == Field::Language ? "language " + QString::fromStdString(d.language())
                                        : "author " + QString::fromStdString(d.author());
        };
        QObject::connect(&d, &EditorDocument::translationChanging, [this, entry](std::size_t i, std::string_view text) {
            log << "changing " + entry(i) + " to " + QString::fromStdString(std::string(text));
        });
        QObject::connect(&d, &EditorDocument::entryChanged, [this, entry](std::size_t i) { log << "changed " + entry(i); });
        QObject::connect(&d, &EditorDocument::fieldEdited, [this, field](Field f) { log << "edited " + field(f); });
        QObject::connect(&d, &EditorDocument::fieldSet, [this, field](Field f) { log << "set " + field(f); });
        QObject::connect(&d, &EditorDocument::aboutToReorder, [this, entry] { log << "reordering, first " + entry(0); });
        QObject::connect(&d, &EditorDocument::reordered, [this, entry] { log << "reordered, first " + entry(0); });
        QObject::connect(&d, &EditorDocument::modifiedSet,
                         [this, &d](bool m) { log << QString("modified %1 (%2)").arg(m).arg(d.Modified); });
    }
    QStringList log;
};

}  // namespace

class TestEditorDocument : public QObject {
    Q_OBJECT
private slots:
    void signalsInOrder();
};

void TestEditorDocument::signalsInOrder()
{
    using Field = EditorDocument::Field;
    const struct {
        const char *name;
        std::function<void(EditorDocument &)> act;
        QStringList expected;
    } cases[] = {
        {"a translation typed",
         [](EditorDocument &d) { d.editTranslation(1, "Neu"); },
         {"changing Open=Alt to Neu", "changed Open=Neu", "modified 1 (1)"}},
        {"the same translation again",
         [](EditorDocument &d) { d.editTranslation(1, "Alt"); },
         {"modified 1 (1)"}},
        {"the language typed, even as it was",
         [](EditorDocument &d) { d.editField(Field::Language, "de"); },
         {"modified 1 (1)", "edited language de"}},
        {"the author set by the program, then set again",
         [](EditorDocument &d) {
             d.setField(Field::Author, "Ana");
             d.setField(Field::Author, "Ana");
         },
         {"set author Ana"}},
        {"sorted by translation",
         [](EditorDocument &d) { d.sort(CompareByTranslated); },
         {"reordering, first Cancel=Back", "reordered, first Add="}},
        {"saved",
         [](EditorDocument &d) { d.markSaved(); },
         {"modified 0 (0)"}},
    };
    for (const auto &c : cases) {
        EditorDocument d;
        d.Entries = {{"Cancel", "Back"}, {"Open", "Alt"}, {"Add", ""}};
        d.setField(Field::Language, "de");
        Recorder r(d);
        c.act(d);
        QVERIFY2(r.log == c.expected, qPrintable(QString("%1: %2").arg(c.name, r.log.join(" | "))));
    }
}

QTEST_MAIN(TestEditorDocument)
#include "tst_editordocument.moc"
