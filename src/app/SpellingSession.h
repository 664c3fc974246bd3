#pragma once

// The window's spelling: the installed dictionaries (listed at start), the
// one in use (chosen in the menu, else named by the Language box, else the
// locale's), each loaded off this thread the first time it is needed, and
// the words the user adds (kept in a personal list per language) or
// ignores (for the window's life).

#include "CodePage.h"
#include "Dictionaries.h"
#include "Spelling.h"

#include <QObject>
#include <QString>

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace halvorn {

class SpellingSession : public QObject {
    Q_OBJECT
public:
    explicit SpellingSession(QObject *parent = nullptr);
    ~SpellingSession() override;

    const std::vector<DictionaryInfo> &installed() const { return installed_; }

    // The text of the Language box: it names the dictionary unless one was
    // chosen.
    void setLanguage(const QString &language);
    // A dictionary chosen by its index in installed(), or none (-1); holds
    // from then on over the Language box.
    void choose(int index);
    // The index in installed() of the dictionary in use; -1 for none.
    int currentIndex() const { return current_; }
    const DictionaryInfo *current() const;

    // The speller of the dictionary in use, once loaded; null until then
    // (the loading is started) or without a dictionary.
    std::shared_ptr<Speller> speller();
    // The same for another thread: the function given waits for the
    // loading; it gives null without a dictionary or when it can't be
    // loaded. Called on the window's thread; the function on any.
    std::function<std::shared_ptr<Speller>()> spellerForThread();

    // Makes a word known for the window's life, in every dictionary.
    void ignore(const std::string &word);
    // Adds a word to the personal list of the current dictionary's language
    // and to its dictionaries. False, with *error set, when the list can't
    // be written.
    bool addToDictionary(const std::string &word, QString *error);

    // The personal word list of a dictionary's language:
    // $XDG_DATA_HOME/halvorn-translation-editor/words/LANGUAGE.txt.
    static QString PersonalListPath(const DictionaryInfo &dictionary);

signals:
    // The dictionary in use changed, or finished loading: what was checked
    // is to be checked again.
    void changed();
    // A dictionary could not be loaded.
    void failed(const QString &message);

private:
    struct Loaded {
        std::shared_ptr<Speller> speller;
        std::string error;
    };
    std::shared_future<Loaded> &loading(const DictionaryInfo &dictionary);
    void finished(const std::string &name);
    void setCurrent(const DictionaryInfo *dictionary);

    std::vector<DictionaryInfo> installed_;
    const CodePage &codePage_;
    int current_ = -1;
    bool chosen_ = false;  // from the menu: the Language box no longer decides
    std::map<std::string, std::shared_future<Loaded>> loads_;
    std::map<std::string, std::shared_ptr<Speller>> ready_;  // finished, on this thread
    std::set<std::string> ignored_;
};

}  // namespace halvorn
