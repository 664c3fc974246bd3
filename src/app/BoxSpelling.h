#pragma once

// Spelling in the window: the Edit > Spelling menu (checking as the user
// types, Next Misspelling, the dictionaries), the unknown words of the
// translation box underlined, the box's context menu on such a word
// (suggestions, Add to Dictionary, Ignore), and the search for the next
// translation with an unknown word (F7). The dictionaries themselves are the
// SpellingSession's.

#include "Spelling.h"

#include <QObject>

#include <cstddef>
#include <optional>
#include <string_view>

class QActionGroup;
class QMenu;

namespace halvorn {

class EditorDocument;
class Search;
class SpellingSession;
class TfrmMain;

class BoxSpelling : public QObject {
    Q_OBJECT
public:
    BoxSpelling(TfrmMain &window, EditorDocument &document, Search &search);

    // The Spelling submenu, at the end of the Edit menu.
    void createMenu();
    // Follows the boxes; the controls must exist.
    void connectControls();

    // Another row is being shown: its English words are gathered anew.
    void forgetRow();
    // Underlines the unknown words of the translation box, when spelling is
    // checked as the user types.
    void checkBox();
    void nextMisspelling();

private:
    void updateDictionaryMenu();
    void contextMenu(QMenu *menu, int position);
    std::string_view englishOfCurrentRow() const;
    // The first entry after from, going round to from itself, whose
    // translation has an unknown word. A long search runs off this thread
    // behind a progress window that can cancel it (*cancelled, also set
    // when the dictionary could not be loaded).
    std::optional<std::size_t> findMisspelling(std::size_t from, bool *cancelled);

    TfrmMain &window_;
    EditorDocument &document_;
    Search &search_;
    SpellingSession *spelling_;
    QActionGroup *dictionaryGroup_ = nullptr;
    // The words of the English text of the row in the boxes, gathered once
    // for the checks of its translation as the user types.
    std::optional<EnglishWords> englishWords_;
};

}  // namespace halvorn
