/*
 * Finds the Hunspell dictionaries on disk and matches what people write for a language, be it a
 * code, a name or a locale, to one of them or to a code page. Codes and dictionary names go
 * through one parser that yields a Qt language and territory, with AnyLanguage standing for no
 * match. Text that is no code is compared with the English and native names Qt gives. Nothing
 * found is cached: the folders are read anew for each listing, and the lookups work on the list
 * the caller passes and return pointers into it.
 */
#include "Dictionaries.h"

#include "CodePage.h"

#include <QLocale>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <set>

#include <dirent.h>
#include <sys/stat.h>

namespace halvorn {

namespace {

bool IsFile(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The language and region a dictionary's name starts with: "de_DE",
// "pt-BR", "en"; a name such as "de_DE_frami" keeps only its start.
struct NameParts {
    QLocale::Language language = QLocale::AnyLanguage;
    QLocale::Territory territory = QLocale::AnyTerritory;
};

// The region counts only straight after the language and when a separator or the end follows it.
// "de_DE_frami" gives German and Germany, while "sr_Latn_RS" gives Serbian with no territory,
// because "Latn" is no region and the rest is ignored. "German" does not match at all, being
// longer than three letters. An unknown code leaves AnyLanguage, which callers must test for.
NameParts PartsOf(const QString &code)
{
    static const QRegularExpression pattern(QStringLiteral("^([A-Za-z]{2,3})(?:[-_]([A-Za-z]{2}|[0-9]{3}))?(?:[-_.@].*)?$"));
    const QRegularExpressionMatch m = pattern.match(code);
    if (!m.hasMatch())
        return {};
    NameParts parts;
    parts.language = QLocale::codeToLanguage(m.captured(1));
    if (parts.language == QLocale::AnyLanguage || parts.language == QLocale::C)
        return {};
    if (m.hasCaptured(2))
        parts.territory = QLocale::codeToTerritory(m.captured(2));
    return parts;
}

QString EnglishName(const NameParts &parts)
{
    QString name = QLocale::languageToString(parts.language);
    if (parts.territory != QLocale::AnyTerritory)
        name += QStringLiteral(" (%1)").arg(QLocale::territoryToString(parts.territory));
    return name;
}

QString OwnName(const NameParts &parts)
{
    const QLocale own(parts.language, parts.territory);
    // Qt falls back to another locale when it has no data for this language, and its native name
    // would then be the wrong one. The empty result matches no text, since callers turn empty text
    // away first.
    if (own.language() != parts.language)
        return {};
    QString name = own.nativeLanguageName();
    // Qt may also keep the language but substitute another region, so the region is added only if
    // it is the one asked for.
    if (parts.territory != QLocale::AnyTerritory && own.territory() == parts.territory)
        name += QStringLiteral(" (%1)").arg(own.nativeTerritoryName());
    return name;
}

// Of the dictionaries of a language, the one of the region given, else of
// the region where the language is first at home, else the first.
const DictionaryInfo *Choose(const std::vector<DictionaryInfo> &dictionaries, const NameParts &wanted)
{
    const DictionaryInfo *first = nullptr;
    const DictionaryInfo *home = nullptr;
    // A QLocale built without a territory takes the language's default one. With de_AT, de_CH and
    // de_DE installed, "de" passes de_AT as the first but settles on de_DE.
    const QLocale::Territory homeTerritory = QLocale(wanted.language).territory();
    for (const DictionaryInfo &d : dictionaries) {
        const NameParts parts = PartsOf(QString::fromStdString(d.name));
        if (parts.language != wanted.language)
            continue;
        // An exact region ends the search at once, so of de_DE and de_DE_frami the one earlier in
        // the list wins.
        if (wanted.territory != QLocale::AnyTerritory && parts.territory == wanted.territory)
            return &d;
        if (!first)
            first = &d;
        if (!home && parts.territory == homeTerritory)
            home = &d;
    }
    return home ? home : first;
}

}  // namespace

// An unset and an empty variable both mean the default folder. A value of colons alone gives an
// empty list, not the default.
std::vector<std::string> DictionaryFolders()
{
    std::vector<std::string> folders;
    const char *path = std::getenv("HALVORN_DICTIONARY_PATH");
    if (!path || !*path)
        return {"/usr/share/hunspell"};
    std::string_view rest(path);
    while (!rest.empty()) {
        // find gives npos for the last folder, and min turns that into the length of what is left.
        // For "/a::/b" the steps yield "/a", an empty piece that is skipped, then "/b".
        const std::size_t colon = std::min(rest.find(':'), rest.size());
        if (colon > 0)
            folders.emplace_back(rest.substr(0, colon));
        // Clamped because remove_prefix past the end is undefined, which the last folder, having
        // no colon after it, would cause.
        rest.remove_prefix(std::min(colon + 1, rest.size()));
    }
    return folders;
}

std::vector<DictionaryInfo> InstalledDictionaries()
{
    std::vector<DictionaryInfo> found;
    std::set<std::string> names;
    for (const std::string &folder : DictionaryFolders()) {
        DIR *dir = ::opendir(folder.c_str());
        if (!dir)
            continue;
        std::vector<std::string> here;
        while (const dirent *entry = ::readdir(dir)) {
            const std::string file = entry->d_name;
            // The size test leaves out a file called just ".aff", whose dictionary name would be
            // empty.
            if (file.size() > 4 && file.compare(file.size() - 4, 4, ".aff") == 0)
                here.push_back(file.substr(0, file.size() - 4));
        }
        ::closedir(dir);
        for (const std::string &name : here) {
            DictionaryInfo d{name, folder + "/" + name + ".aff", folder + "/" + name + ".dic", {}};
            // Only accepted pairs enter names, so a folder with the .aff but no .dic does not hide
            // a complete pair in a later folder.
            if (names.count(name) || !IsFile(d.affixPath) || !IsFile(d.wordsPath))
                continue;
            const NameParts parts = PartsOf(QString::fromStdString(name));
            if (parts.language == QLocale::AnyLanguage) {
                d.displayName = name;
            } else {
                QString shown = EnglishName(parts);
                // Two dictionaries of the same language and region differ by name.
                static const QRegularExpression plain(QStringLiteral("^[A-Za-z]{2,3}([-_][A-Za-z]{2})?$"));
                // "de_DE" is shown as "German (Germany)", and "de_DE_frami" as "German (Germany)
                // [de_DE_frami]". A numeric region such as "es_419" gets the brackets too.
                if (!plain.match(QString::fromStdString(name)).hasMatch())
                    shown += QStringLiteral(" [%1]").arg(QString::fromStdString(name));
                d.displayName = shown.toStdString();
            }
            names.insert(name);
            found.push_back(std::move(d));
        }
    }
    // Choose falls back to the first dictionary of a language, so this order decides its answer.
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.name < b.name; });
    return found;
}

// Tries the closest reading first: a dictionary's name, then a code, then a language name, then a
// name with its region. Text that reads as a code is settled there, even if the result is null.
// The pointer returned is into the caller's vector and lasts only as long as its elements stay in
// place.
const DictionaryInfo *DictionaryForLanguage(const std::vector<DictionaryInfo> &dictionaries,
                                            std::string_view language)
{
    const QString text = QString::fromUtf8(language.data(), static_cast<qsizetype>(language.size())).trimmed();
    if (text.isEmpty())
        return nullptr;
    // A dictionary's own name.
    QString asName = text;
    // Lets "pt-BR" find pt_BR. Comparing whole names before codes lets "de_DE_frami" reach that
    // very dictionary, as PartsOf would cut it down to de_DE.
    asName.replace(u'-', u'_');
    for (const DictionaryInfo &d : dictionaries)
        if (asName.compare(QString::fromStdString(d.name), Qt::CaseInsensitive) == 0)
            return &d;
    // A code.
    if (const NameParts parts = PartsOf(text); parts.language != QLocale::AnyLanguage)
        return Choose(dictionaries, parts);
    // A name, in English or in the language itself, with or without the region.
    std::set<int> languages;
    // A set, so that a language with several dictionaries has its names built and compared once.
    for (const DictionaryInfo &d : dictionaries)
        languages.insert(PartsOf(QString::fromStdString(d.name)).language);
    for (const int l : languages) {
        const auto lang = static_cast<QLocale::Language>(l);
        if (lang == QLocale::AnyLanguage)
            continue;
        const NameParts bare{lang, QLocale::AnyTerritory};
        if (text.compare(EnglishName(bare), Qt::CaseInsensitive) == 0 ||
            text.compare(OwnName(bare), Qt::CaseInsensitive) == 0)
            return Choose(dictionaries, bare);
    }
    // Here the region is part of the comparison, so "German (Switzerland)" needs a dictionary for
    // that region and does not fall back to de_DE.
    for (const DictionaryInfo &d : dictionaries) {
        const NameParts parts = PartsOf(QString::fromStdString(d.name));
        if (parts.language == QLocale::AnyLanguage || parts.territory == QLocale::AnyTerritory)
            continue;
        if (text.compare(EnglishName(parts), Qt::CaseInsensitive) == 0 ||
            text.compare(OwnName(parts), Qt::CaseInsensitive) == 0)
            return &d;
    }
    return nullptr;
}

namespace {

// The language a text names (see LanguageNamed); AnyLanguage for none.
QLocale::Language LanguageOfName(std::string_view language)
{
    QString text = QString::fromUtf8(language.data(), static_cast<qsizetype>(language.size())).trimmed();
    if (text.isEmpty())
        return QLocale::AnyLanguage;
    if (const NameParts parts = PartsOf(text); parts.language != QLocale::AnyLanguage)
        return parts.language;
    // A name with its region: the language is the part before the brackets.
    static const QRegularExpression region(QStringLiteral("^(.*\\S)\\s*\\([^()]*\\)$"));
    // "German (Switzerland)" becomes "German". The text in the brackets is dropped without being
    // checked as a region.
    if (const QRegularExpressionMatch m = region.match(text); m.hasMatch())
        text = m.captured(1);
    // Goes through Qt's whole list of languages, installed or not, beginning after AnyLanguage and
    // C, which name none.
    for (int l = QLocale::C + 1; l <= QLocale::LastLanguage; ++l) {
        const NameParts bare{static_cast<QLocale::Language>(l), QLocale::AnyTerritory};
        if (text.compare(EnglishName(bare), Qt::CaseInsensitive) == 0 ||
            text.compare(OwnName(bare), Qt::CaseInsensitive) == 0)
            return bare.language;
    }
    return QLocale::AnyLanguage;
}

}  // namespace

std::optional<std::string> LanguageNamed(std::string_view language)
{
    const QLocale::Language l = LanguageOfName(language);
    if (l == QLocale::AnyLanguage)
        return std::nullopt;
    return EnglishName({l, QLocale::AnyTerritory}).toStdString();
}

namespace {

// The code page of a language, as the locales of that language take it.
std::string CodePageOf(QLocale::Language l)
{
    // The region is left out, so pt_BR and pt_PT lead to the same code page.
    return CodePage::NameForLocale(QLocale::languageToCode(l, QLocale::ISO639Part1).toStdString());
}

}  // namespace

std::optional<LanguageCodePage> CodePageOfLanguageText(std::string_view utf8)
{
    const QLocale::Language l = LanguageOfName(utf8);
    if (l == QLocale::AnyLanguage)
        return std::nullopt;
    return LanguageCodePage{CodePageOf(l), EnglishName({l, QLocale::AnyTerritory}).toStdString(), std::string(utf8)};
}

std::optional<LanguageCodePage> CodePageOfLanguage(std::string_view bytes)
{
    const auto codePageOf = CodePageOf;
    // The cast matters where char is signed, as bytes from 0x80 up would be negative and pass for
    // ASCII. Empty input counts as ASCII and ends as no language.
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii)
        return CodePageOfLanguageText(bytes);
    // A name in the language's own letters is in that language's code page:
    // it is read in each one, and the code page is the one in which it
    // names a language of that code page. "Русский" in CP1251 bytes reads
    // as Russian there and as no language in the others.
    for (const char *name : {"CP1250", "CP1251", "CP1252", "CP1253", "CP1254", "CP1255", "CP1256", "CP1257", "CP1258",
                             "CP874"}) {
        const auto codePage = CodePage::Load(name);
        if (!codePage)
            continue;
        const std::string utf8 = codePage->toUtf8(bytes);
        const QLocale::Language l = LanguageOfName(utf8);
        // Both tests are needed. The bytes of "Français" read the same in CP1250 and CP1252, so a
        // language name alone would accept the first code page tried, whether or not the language
        // uses it.
        if (l != QLocale::AnyLanguage && codePageOf(l) == name)
            return LanguageCodePage{name, EnglishName({l, QLocale::AnyTerritory}).toStdString(), utf8};
    }
    return std::nullopt;
}

std::optional<std::string> LanguageCode(std::string_view text)
{
    const std::optional<std::string> named = LanguageNamed(text);
    if (!named)
        return std::nullopt;
    const QString english = QString::fromStdString(*named);
    for (int l = QLocale::C + 1; l <= QLocale::LastLanguage; ++l) {
        const auto language = static_cast<QLocale::Language>(l);
        // An exact comparison is enough, since LanguageNamed returns this same Qt spelling.
        if (QLocale::languageToString(language) == english)
            return QLocale::languageToCode(language).toStdString();
    }
    return std::nullopt;
}

const DictionaryInfo *DictionaryForLocale(const std::vector<DictionaryInfo> &dictionaries, std::string_view locale)
{
    // Cuts off the encoding and the variant: "de_AT.UTF-8" becomes "de_AT". With neither present,
    // find_first_of gives npos and substr keeps the whole name.
    const std::string_view code = locale.substr(0, locale.find_first_of(".@"));
    if (code.empty() || code == "C" || code == "POSIX")
        return nullptr;
    const NameParts parts = PartsOf(QString::fromUtf8(code.data(), static_cast<qsizetype>(code.size())));
    if (parts.language == QLocale::AnyLanguage)
        return nullptr;
    // The language of the locale, in its region if there is a dictionary for it.
    return Choose(dictionaries, parts);
}

std::string DictionaryNames(const std::vector<DictionaryInfo> &dictionaries)
{
    std::string names;
    for (const DictionaryInfo &d : dictionaries)
        names += (names.empty() ? "" : ", ") + d.name;
    return names.empty() ? std::string("none") : names;
}

}  // namespace halvorn
