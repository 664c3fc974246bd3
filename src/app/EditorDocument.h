#pragma once

// The open translation: its entries, the language and the author, the file
// it was read from or is saved to, and whether it holds unsaved edits. It
// announces what happens to it by signals, which the grid, the boxes and
// the recovery journal follow; nothing else needs to learn from the window
// what changed. Every connection to it is a direct one: a typed key reaches
// the grid and the journal as plain calls, and the texts are handed on as
// views, never copied.

#include "Storage.h"
#include "TranslationDocument.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace halvorn {

class EditorDocument : public QObject {
    Q_OBJECT
public:
    explicit EditorDocument(QObject *parent = nullptr);

    // The fields the window shows under their own names (TfrmMain's
    // Entries, Modified and FileName refer to these). Changed directly, they
    // announce nothing.
    TEntryList Entries;
    bool Modified = false;
    QString FileName;
    // The version of FileName on disk that was last read or written here.
    storage::FileIdentity fileIdentity;

    // Held while an edit changes an entry's text: a reader on another
    // thread holds it while it reads the entries, in short stretches, and
    // lets go at once while an edit waits for it (the lock is not fair: a
    // reader that takes it again at once could keep a key waiting for
    // long). Replacing or reordering the entries is announced first; such
    // readers stop before it.
    std::mutex &entriesLock() const { return entriesLock_; }
    bool editWaiting() const { return editWaiting_.load(std::memory_order_relaxed); }

    const std::string &language() const { return language_; }
    const std::string &author() const { return author_; }

    enum class Field { Language, Author };
    enum class Reset { New, Opened, Restored };

    // The user's edits: the text typed as entry's translation, or into the
    // language or author box. Modified either way, even when the text is
    // what it was (as showing a row in the focused box makes it).
    void editTranslation(std::size_t entry, std::string_view text);
    void editField(Field field, std::string text);
    // Set by the program (a file read, a journal restored): no edit.
    void setField(Field field, std::string text);
    // Every edit and every restore marks the document modified.
    void markEdited();
    // The document is as on disk now.
    void markSaved();

    // The entries are about to be replaced (reason tells how), and have
    // been: between the two, whoever replaces them changes the fields.
    void beginReset(Reset reason);
    void endReset(Reset reason);
    // Sorts the entries, told before and after.
    void sort(TEntryCompare compare);

signals:
    // Entry's translation becomes text (still held by the entry until
    // entryChanged follows).
    void translationChanging(std::size_t entry, std::string_view text);
    void entryChanged(std::size_t entry);
    // The user edited the language or the author.
    void fieldEdited(EditorDocument::Field field);
    // The program set the language or the author: the boxes show it.
    void fieldSet(EditorDocument::Field field);
    // What followed the old entries is let go; then the new ones are shown.
    void aboutToReset(EditorDocument::Reset reason);
    void reset(EditorDocument::Reset reason);
    void aboutToReorder();
    void reordered();
    // Modified was set by an edit (true) or a save (false); sent also when
    // it held that value already, as each edit counts.
    void modifiedSet(bool modified);

private:
    std::string &field(Field f) { return f == Field::Language ? language_ : author_; }

    std::string language_;
    std::string author_;
    mutable std::mutex entriesLock_;
    std::atomic<bool> editWaiting_{false};
};

}  // namespace halvorn
