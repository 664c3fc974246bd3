/*
 * Dictionaries are loaded in the background and their results handed back to the session's own
 * thread. An index selects the dictionary in use; asking for its speller either finds it in ready_
 * or starts a std::async loading kept in loads_. The loading thread posts finished(), which adds
 * the ignored words, files the speller in ready_ and emits changed(), the signal to ask again.
 * Another thread can instead wait on the same shared future, so both ways lead to one Speller per
 * dictionary.
 */
#include "SpellingSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace halvorn {

SpellingSession::SpellingSession(QObject *parent)
    : QObject(parent), installed_(InstalledDictionaries()), codePage_(CodePage::System())
{
    setCurrent(DictionaryForLocale(installed_, CodePage::LocaleFromEnvironment()));
}

SpellingSession::~SpellingSession()
{
    // The loadings still under way end before what they report to goes.
    for (auto &[name, load] : loads_)
        load.wait();
}

void SpellingSession::setCurrent(const DictionaryInfo *dictionary)
{
    // The pointer must point into installed_, since its distance from the first element is the
    // index: the third dictionary gives 2, null gives -1.
    const int index = dictionary ? static_cast<int>(dictionary - installed_.data()) : -1;
    if (index == current_)
        return;
    current_ = index;
    emit changed();
}

void SpellingSession::setLanguage(const QString &language)
{
    if (chosen_)
        return;
    const DictionaryInfo *named = DictionaryForLanguage(installed_, language.toStdString());
    setCurrent(named ? named : DictionaryForLocale(installed_, CodePage::LocaleFromEnvironment()));
}

void SpellingSession::choose(int index)
{
    // Set even when the choice is none, so that a later text in the Language box does not turn
    // spelling on again.
    chosen_ = true;
    setCurrent(index >= 0 && index < static_cast<int>(installed_.size()) ? &installed_[std::size_t(index)] : nullptr);
}

const DictionaryInfo *SpellingSession::current() const
{
    return current_ >= 0 ? &installed_[std::size_t(current_)] : nullptr;
}

// Names are cut at the first "_" or "-": en_US and en_GB both give words/en.txt, and a name with
// neither is used whole.
QString SpellingSession::PersonalListPath(const DictionaryInfo &dictionary)
{
    // One list for all the regions of a language.
    const std::string language = dictionary.name.substr(0, dictionary.name.find_first_of("_-"));
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/halvorn-translation-editor/words/%1.txt").arg(QString::fromStdString(language));
}

std::shared_future<SpellingSession::Loaded> &SpellingSession::loading(const DictionaryInfo &dictionary)
{
    // Entries are never removed, so each dictionary is loaded at most once and a failed loading is
    // not tried again. References into a std::map outlast later insertions, so the one returned
    // stays good.
    auto it = loads_.find(dictionary.name);
    if (it != loads_.end())
        return it->second;
    const std::string list = QFile::encodeName(PersonalListPath(dictionary)).toStdString();
    const std::string name = dictionary.name;
    std::shared_future<Loaded> load =
        std::async(std::launch::async, [this, dictionary, list, name, &codePage = codePage_] {
            Loaded loaded;
            std::unique_ptr<Speller> speller = Speller::Load(dictionary, codePage, &loaded.error);
            if (speller && QFileInfo::exists(QString::fromStdString(list)))
                speller->addWordList(list, &loaded.error);  // a list that can't be read adds nothing
            loaded.speller = std::move(speller);
            // Queued, so that ready_ and ignored_ are touched on the session's thread, not on this
            // one.
            QMetaObject::invokeMethod(this, [this, name] { finished(name); }, Qt::QueuedConnection);
            return loaded;
        }).share();
    return loads_.emplace(dictionary.name, std::move(load)).first->second;
}

void SpellingSession::finished(const std::string &name)
{
    // The call was posted just before the loading thread returned its result, so get() may wait a
    // moment here.
    const Loaded &loaded = loads_.at(name).get();
    if (!loaded.speller) {
        emit failed(QStringLiteral("The spelling dictionary %1 can't be used: %2.")
                        .arg(QString::fromStdString(name), QString::fromStdString(loaded.error)));
        return;
    }
    for (const std::string &word : ignored_)
        loaded.speller->addWord(word);
    ready_[name] = loaded.speller;
    // A dictionary switched away from while it loaded is only kept in ready_; nothing shown
    // depends on it.
    if (const DictionaryInfo *d = current(); d && d->name == name)
        emit changed();
}

std::shared_ptr<Speller> SpellingSession::speller()
{
    const DictionaryInfo *d = current();
    if (!d)
        return nullptr;
    if (const auto it = ready_.find(d->name); it != ready_.end())
        return it->second;
    loading(*d);
    return nullptr;
}

std::function<std::shared_ptr<Speller>()> SpellingSession::spellerForThread()
{
    const DictionaryInfo *d = current();
    if (!d)
        return [] { return std::shared_ptr<Speller>(); };
    std::shared_future<Loaded> load = loading(*d);
    // The future and the ignored words are copied, so the function reads no member of the session
    // from its thread.
    return [load, ignored = ignored_] {
        const std::shared_ptr<Speller> &speller = load.get().speller;
        if (speller)
            for (const std::string &word : ignored)
                speller->addWord(word);
        return speller;
    };
}

void SpellingSession::ignore(const std::string &word)
{
    // Kept for dictionaries still to finish loading; the loop below reaches those already in
    // ready_.
    ignored_.insert(Speller::LookupForm(word));
    for (auto &[name, speller] : ready_)
        speller->addWord(word);
    emit changed();
}

bool SpellingSession::addToDictionary(const std::string &word, QString *error)
{
    const DictionaryInfo *d = current();
    if (!d) {
        *error = QStringLiteral("No spelling dictionary is chosen: choose one under Edit > Spelling.");
        return false;
    }
    const QString path = PersonalListPath(*d);
    const std::string form = Speller::LookupForm(word);
    QFile list(path);
    // The flush brings out a write error still hidden by QFile's buffer before any speller learns
    // the word.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !list.open(QIODevice::WriteOnly | QIODevice::Append) ||
        list.write(QByteArray::fromStdString(codePage_.toUtf8(form) + "\n")) < 0 || !list.flush()) {
        *error = QStringLiteral("The word can't be added to your word list %1: %2.").arg(path, list.errorString());
        return false;
    }
    // Every dictionary of the language knows it from now on.
    const std::string language = d->name.substr(0, d->name.find_first_of("_-"));
    // With en_GB in use, a loaded en_US learns the word too, but de_DE does not. A dictionary
    // whose loading starts later reads it from the list.
    for (auto &[name, speller] : ready_)
        if (name.substr(0, name.find_first_of("_-")) == language)
            speller->addWord(form);
    emit changed();
    return true;
}

}  // namespace halvorn
