#pragma once

// The spelling dictionaries installed on the system, by the names people
// give their language.
//
// A dictionary is a pair NAME.aff and NAME.dic in one of the dictionary
// folders: those listed, separated by colons, in HALVORN_DICTIONARY_PATH,
// or else /usr/share/hunspell. Where two folders hold the same NAME, the
// first folder's pair is used.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvorn {

struct DictionaryInfo {
    std::string name;         // "de_DE"
    std::string affixPath;    // ".../de_DE.aff"
    std::string wordsPath;    // ".../de_DE.dic"
    std::string displayName;  // "German (Germany)", UTF-8; the name where its language is unknown
};

std::vector<std::string> DictionaryFolders();

// The dictionaries of the folders, sorted by name. Reads the folders'
// listings only, not the dictionaries.
std::vector<DictionaryInfo> InstalledDictionaries();

// The dictionary for a language named in UTF-8 by its English name
// ("German"), its own name ("Deutsch"), either with a region ("German
// (Switzerland)"), or a code ("de", "de_DE", "pt-BR"); case and the spaces
// around it do not matter. For a language without its region, the
// dictionary of the region where the language is first at home (de_DE for
// "de"), else the first by name. Null when none fits.
const DictionaryInfo *DictionaryForLanguage(const std::vector<DictionaryInfo> &dictionaries,
                                            std::string_view language);

// The language a text names, as DictionaryForLanguage reads it but without
// looking at the installed dictionaries: its English name ("German") for
// "German", "Deutsch", "German (Switzerland)", "de" or "de_DE"; case and the
// spaces around it do not matter. Empty when the text names no language.
std::optional<std::string> LanguageNamed(std::string_view text);

// The code of the language a text names, as LanguageNamed reads it: "de"
// for "German", "Deutsch" or "de_DE". Empty when the text names no language.
std::optional<std::string> LanguageCode(std::string_view text);

// What a translation file's language says of the code page of its texts.
struct LanguageCodePage {
    std::string codePage;  // "CP1251", as the locales of the language take it
    std::string language;  // its English name: "Russian"
    std::string shown;     // the language as written, in UTF-8
};

// The code page that a translation file's language implies, from the bytes
// of its Language field: a name or code in ASCII ("Russian", "ru_RU") says
// the language, and a name in the language's own letters ("Русский",
// "Ελληνικά") is read in each code page the program uses until it names a
// language of that code page. Empty when it names no language.
std::optional<LanguageCodePage> CodePageOfLanguage(std::string_view bytes);
// The same for a language given in UTF-8, as a PO or XLIFF file carries it.
std::optional<LanguageCodePage> CodePageOfLanguageText(std::string_view utf8);

// The dictionary for a locale name such as "de_AT.UTF-8" or "sr_RS@latin";
// null for "C", "POSIX" and a language without a dictionary.
const DictionaryInfo *DictionaryForLocale(const std::vector<DictionaryInfo> &dictionaries,
                                          std::string_view locale);

// "de_DE, en_US, ru_RU", for messages that list what is installed.
std::string DictionaryNames(const std::vector<DictionaryInfo> &dictionaries);

}  // namespace halvorn
