#pragma once

// Answers the window's questions in place of the user, and records what the
// window showed; and the small file helpers the window tests share.

#include "Main.h"
#include "NoticeBar.h"
#include "Prompts.h"
#include "TextBox.h"
#include "TranslationGrid.h"

#include <QFile>
#include <QLineEdit>
#include <QQueue>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace halvorn {

// Each test program keeps the editor's recovery files in a folder of its
// own, removed when it ends: none of the user's are offered to it, and none
// of its own are left behind.
inline const QTemporaryDir &TestStateHome()
{
    static QTemporaryDir dir;
    return dir;
}
inline const bool kTestStateHomeSet = [] {
    qputenv("XDG_STATE_HOME", TestStateHome().path().toLocal8Bit());
    // The personal spelling word lists too.
    qputenv("XDG_DATA_HOME", TestStateHome().path().toLocal8Bit());
    return true;
}();

inline std::string ReadBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll().toStdString();
}

inline bool WriteBytes(const QString &path, std::string_view bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
}

class TestPrompts : public Prompts {
public:
    struct Shown {
        QString caption;
        QString text;
    };

    void setNextAnswer(Answer answer) { answers.enqueue(answer); }
    void setNextFileName(const QString &path) { fileNames.enqueue(path); }

    void showError(QWidget *, const QString &caption, const QString &text) override
    {
        errors.append({caption, text});
        if (onError)
            onError();
    }
    void showInformation(QWidget *, const QString &caption, const QString &text) override
    {
        messages.append({caption, text});
    }
    Answer confirm(QWidget *, const QString &text, const QString &caption = kConfirmCaption) override
    {
        questions.append(text);
        questionCaptions.append(caption);
        return answers.isEmpty() ? Answer::Cancel : answers.dequeue();
    }
    // Unanswered, it answers No, as Enter and Escape do.
    Answer ask(QWidget *, const QString &text) override
    {
        questions.append(text);
        return answers.isEmpty() ? Answer::No : answers.dequeue();
    }
    QString chooseOpenFile(QWidget *, FileDialogState &state) override { return choose(state, openDialogs); }
    QString chooseSaveFile(QWidget *, FileDialogState &state) override { return choose(state, saveDialogs); }

    QQueue<Answer> answers;
    QQueue<QString> fileNames;  // an empty name cancels the dialog
    QList<Shown> errors;
    QList<Shown> messages;  // information boxes
    QStringList questions;
    QStringList questionCaptions;  // of the questions with Cancel
    QList<FileDialogState> openDialogs;  // the state each dialog started with
    QList<FileDialogState> saveDialogs;
    std::function<void()> onError;

private:
    QString choose(FileDialogState &state, QList<FileDialogState> &log)
    {
        log.append(state);
        const QString path = fileNames.isEmpty() ? QString() : fileNames.dequeue();
        if (!path.isEmpty())
            state.lastPath = path;
        return path;
    }
};

// A shown, active main window answered by TestPrompts.
struct WindowFixture {
    TfrmMain window;
    TestPrompts prompts;

    WindowFixture()
    {
        window.setPrompts(&prompts);
        window.show();
        QVERIFY_ACTIVE();
    }
    void QVERIFY_ACTIVE()
    {
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            qFatal("the main window did not become active");
    }

    int row() const { return window.sgTranslation->currentRow(); }
    // The boxes' whole texts, also where they show a long one in part.
    QString english() const { return window.ebxEnglish->wholeText(); }
    QString translated() const { return window.ebxTranslated->wholeText(); }
    QWidget *focus() const { return QApplication::focusWidget(); }
    // The text of the notice the window shows above the grid; empty while
    // it shows none.
    QString notice() const { return window.barNotice->isHidden() ? QString() : window.barNotice->text(); }

    // Clicks the middle of a grid row (1-based).
    void clickRow(int row)
    {
        TranslationGrid *grid = window.sgTranslation;
        const QModelIndex index = grid->model()->index(row - 1, 0);
        grid->scrollTo(index);
        const QRect cell = grid->visualRect(index);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // Finds the first row whose English text is english.
    int rowOf(const std::string &english) const
    {
        for (std::size_t i = 0; i < window.Entries.size(); ++i)
            if (window.Entries[i].English == english)
                return static_cast<int>(i) + 1;
        qFatal("no row for %s", english.c_str());
    }
    // Types text one character at a time, as a keyboard of any layout does.
    void type(QWidget *widget, const QString &text)
    {
        for (QChar c : text) {
            QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
};

}  // namespace halvorn
