// qrx: checks, shows and converts translation files (*.qrx) from the
// command line, with the same reader, writer and rules as the editor.

#include "Commands.h"
#include "Version.h"
#include "XliffFormat.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace qrx;

// The general help, which Run writes to standard error with status 2 when no command is given, and
// to standard output with status 0 when help is asked for. Nothing here is generated from the
// table in Commands(), so a command or option added there has to be described here by hand too. It
// is written with fputs, so a percent sign needs no doubling, and as a raw string it holds quotes
// and backslashes exactly as they print.
constexpr const char *kUsage = R"(Usage: qrx COMMAND [OPTIONS] FILE...

Checks, shows and converts the translation files (*.qrx) of the Halvorn
Mobile Translation Editor.

Commands:
  check FILE... [--strict] [--consistency]
        [--spelling[=DICT] [--words FILE] [--suggest WHEN]]
                       check every entry's placeholders (and spelling);
                       list problems
  dump FILE            show the whole file as UTF-8 text, one entry a line
  export FILE --to po|csv|xliff [-o OUT]
                       write the file as PO, CSV or XLIFF 1.2 (UTF-8)
  import IN.po|IN.csv|IN.xlf -o FILE.qrx [--base FILE.qrx] [--use-fuzzy]
         [--accept-damage] [--add-new]
                       write a translation file from a PO, CSV or XLIFF file
  new FILE [--language L] [--author A]
                       write a new translation file, as New then Save would
  fill FILE -o OUT [--language L]
                       fill empty translations from the translation memory
  memory add FILE... [--language L]
                       add the translations of files to the translation memory
  memory suggest TEXT --language L [--limit N]
                       the translation memory's suggestions for a text
  memory export --language L [-o OUT.tmx]
                       write a language of the translation memory as TMX
  memory languages     the translation memory's languages and their units

Every command takes --code-page NAME (CP1250 ... CP1258, CP874, or an alias
such as windows-1251): the code page of the texts in translation files.
Without it, a file's texts are taken in the code page its language implies
(Russian: CP1251, Greek: CP1253, Polish: CP1250, ...; for import the
language the input carries, else the base's), said on standard error where
that is not this system's; else the one the editor uses for the locale.

Exit status: 0 all well, 1 a problem was found, 2 a file could not be read
or written, or the arguments are wrong.

Run "qrx COMMAND --help" for a command's details.
)";

// "memory" alone is no key of the Commands() table, only pairs such as "memory add" are, so the
// help of the group as a whole lives here. Run shows it for "qrx memory", "qrx memory --help" and
// "qrx help memory".
constexpr const char *kMemoryUsage = R"(Usage: qrx memory add|suggest|export|languages [OPTIONS]

The translation memory: every translation added is remembered and offered
again for the same or a similar English text, with numbers and placeholders
carried over.

  memory add FILE... [--language L]
                       add the translations of .qrx, PO, XLIFF and TMX files
  memory suggest TEXT --language L [--limit N]
                       the suggestions for an English text, best first
  memory export --language L [-o OUT.tmx]
                       write a language's units as TMX 1.4
  memory languages     the languages with their numbers of units

The database is $XDG_DATA_HOME/halvorn-translation-editor/memory.db
(~/.local/share/... where XDG_DATA_HOME is not set), unless --memory DB
names another; the editor uses the same one.

Run "qrx memory COMMAND --help" for a command's details.
)";

// What ParseArguments has to know about one command. The parser itself is the same for all
// commands: which options are accepted and how many files may follow come from here, while the
// rules that tie options to each other are written out at the end of ParseArguments.
struct CommandInfo {
    // Shown unchanged by both "qrx COMMAND --help" and "qrx help COMMAND".
    const char *help;
    // Each name must be "spelling" or one that Flag or Slot knows. A name that is listed here but
    // known to neither would make ParseArguments dereference a null slot.
    std::vector<std::string> options;  // long names; "output" also answers to -o
    // Compared with the number of arguments that are not options. For "memory suggest" the one
    // such argument is the English text, not a file.
    std::size_t minFiles;
    // The values in use are 0, 1 and SIZE_MAX for no limit. The message for too many files is
    // worded for 0 and 1 only, so another limit, such as 2, needs a wording of its own in
    // ParseArguments.
    std::size_t maxFiles;
};

const std::map<std::string, CommandInfo> &Commands()
{
    // The key is the full command name, two words joined by one space for the memory commands,
    // just as Run builds it. The map is built at the first call and kept until the program ends,
    // so the iterators and help pointers Run takes from it stay valid. A raw string ends at the
    // first closing parenthesis followed by a quote. The export help contains that pair in its
    // "(escaped)" example, which is why it has the delimiter "help"; any other text that gains
    // such a pair needs a delimiter too.
    static const std::map<std::string, CommandInfo> commands = {
        {"check",
         {R"(Usage: qrx check [--code-page NAME] [--strict] [--consistency]
                 [--spelling[=DICT] [--words LIST] [--suggest all|none|SECONDS]]
                 FILE...

Reads each translation file as the editor does and checks every entry's
translation with the editor's placeholder rule: a translation that is not
empty must keep "{0}", "{1}", ... of its English text, up to the first number
the English text lacks. Each problem is listed as
  FILE: entry N ("English text"): ...
with N the entry's position in the file, from 1. A file that cannot be read
is listed with the message the editor gives for it.

Lines with "note:" are information only: catalogue texts the file lacks (the
editor adds them), English texts the catalogue does not have, repeated
English texts and a version number other than 1. Of the entries not in the
catalogue, and of those that repeat an English text, the first 10 are
listed and one line counts the rest. Each file ends with a line that counts
its entries, translations and problems.

--strict adds warnings, listed as
  FILE: entry N ("English text"): warning: ...
for signs that a translation (one that is not empty) may be wrong:
  - a placeholder such as {2} that the English text lacks
  - different end punctuation: ".", ":", "?", "!" or an ellipsis ("..."
    and "…" count as the same; full-width forms and other languages' forms
    as the plain ones: the Greek question mark, also written ";" in Greek,
    the Arabic, Armenian and Ethiopic marks, the danda, the Khmer and
    Myanmar full stops; a Thai text may end without a full stop)
  - a different number of line breaks (CR LF counts as one), or line
    breaks of another kind (CR LF, LF or CR)
  - different numbers: 20 and 25 ("1.5" and "1,5", "1,234" and "1.234"
    count as the same; the digits of placeholders are no numbers)
  - different spaces or tabs at the start or at the end
  - the translation is the English text itself, unless that has fewer than
    four letters (such as "OK", "{0} MB" or "100%"), which are often kept
  - the same English text translated otherwise in an earlier entry
  - more than three times as many characters as an English text of 10
    characters or more (a short text often takes a longer word)
The last line then counts the warnings too, and a warning makes the status 1.

--consistency lists the entries whose English texts are the same once
numbers and placeholders are set aside but whose translations differ in more
than numbers and placeholders, as
  FILE: entries N and M: "English" is translated "A" and "B"
with N the first translated entry of that English text and M a later one
translated otherwise ("2 hours" = "2 Stunden" and "3 hours" = "3 Stunden"
agree). The last line then counts them too, and one makes the status 1.

--spelling checks the spelling of every translation as the editor does, and
lists each word the dictionary does not know as
  FILE: entry N: unknown word "WORD" (suggestions: A, B, C)
(up to five suggestions). Not checked: placeholders such as {0}, words with
digits, words in capitals only, URLs and e-mail addresses, and words that
the entry's English text has too; an '&' inside a word is left out. A word
before a period that the dictionary knows with the period, such as "usw.",
is known. The dictionary takes tens of milliseconds to suggest for a word,
which it does once per different word, for 2 seconds of CPU time in all;
the words found after that are listed without suggestions, and a note at
the end of the file says how many. --suggest all suggests for every word
however long it takes, --suggest none for none, --suggest SECONDS (such as
10 or 0.5) sets the time. DICT is
an installed dictionary (such as de_DE) or a language ("German", "Deutsch",
"de", "pt-BR"); without it, the file's language decides, else the locale's.
Dictionaries are looked for in /usr/share/hunspell, or in the folders listed
in HALVORN_DICTIONARY_PATH (separated by colons). --words LIST makes the
words of a list known: one word a line, UTF-8, "#" starts a comment line.
The last line then counts the unknown words too, and one makes the status 1.

Exit status: 0 no problem, 1 a problem found (or, with --strict, a warning;
with --consistency, translations that differ; with --spelling, an unknown
word), 2 a file could not be read, or no dictionary fits.
)",
          {"code-page", "strict", "consistency", "spelling", "words", "suggest"}, 1, SIZE_MAX}},
        {"dump",
         {R"(Usage: qrx dump [--code-page NAME] FILE

Writes the whole file to standard output as UTF-8 text, the same bytes every
time for the same file, so that two versions compare line by line:
  version N
  language "..."
  author "..."
  entries COUNT
  "English" = "Translation"      (one line per entry, in file order)
Inside the quotes, \" and \\ stand for a quote and a backslash; \n, \r and \t
for line feed, carriage return and tab; \xHH for any other control character
(such as \x00) and \uHHHH for an invisible formatting character.

Exit status: 0 done, 2 the file could not be read.
)",
          {"code-page"}, 1, 1}},
        {"export",
         {R"help(Usage: qrx export [--code-page NAME] FILE --to po|csv|xliff [-o OUT]
                  [--target-language CODE]

Writes the translation file as a PO, CSV or XLIFF 1.2 file in UTF-8, to OUT
or to standard output. --to may be left out when OUT ends in .po, .csv, .xlf
or .xliff.

PO: one entry per translation file entry, in file order; msgid is the English
text and msgstr the translation. The header's Language and Last-Translator
carry the language and author (an empty language is written "und"),
X-QRX-Version the file's version number; Project-Id-Version names FILE and
PO-Revision-Date is the time FILE was last saved, so that gettext's
"msgfmt -c" finds every header field it asks for. Entries with an empty or
repeated English text get msgctxt "entry N"; a text with the byte 0x04,
which gettext refuses, is written with "\\" and "\x04" in an entry with
msgctxt "entry N (escaped)".

CSV (RFC 4180): the header row Entry,English,Translation; rows Version,
Language and Author with their values in the Translation column; then one row
per entry, numbered from 1.

XLIFF 1.2: one trans-unit per entry, id N (its position from 1), source the
English text, target the translation (state "translated" and approved, or
"needs-translation" when empty), xml:space="preserve"; a carriage return is
written &#13;. Control characters that XML cannot hold are placeholders
<ph ctype="x-qrx-control">&amp;#xH;</ph>. The language, author and version
are a first unit that is not to be translated (restype
x-gettext-domain-header), as PO header lines. The source language is "en";
--target-language CODE (a language tag such as de or pt-BR; "_" is written
"-") sets the target language.
An entry whose English text is empty or repeats an earlier one's gets its
place as a location (context-group "po-reference"), so that converters to PO
keep it apart; as a context group's name is unique within its <file>, each
such entry after the first starts a new <file> with the same attributes.
The result is valid by the OASIS XLIFF 1.2 strict schema.

"qrx import" of the result gives back the same file, byte for byte.

Exit status: 0 done, 2 a file could not be read or written.
)help",
          {"code-page", "to", "output", "target-language"}, 1, 1}},
        {"import",
         {R"(Usage: qrx import [--code-page NAME] IN.po|IN.csv|IN.xlf -o FILE.qrx
                  [--base FILE.qrx] [--from po|csv|xliff] [--use-fuzzy]
                  [--accept-damage] [--add-new]

Writes a translation file from a PO, CSV or XLIFF 1.2 file (as "qrx export"
writes them; the format follows the name's ending, .po, .pot, .csv, .xlf or
.xliff, unless --from says otherwise).
Texts are converted to the code page. If some character cannot be held,
nothing is written: every such entry and character is listed, status 1.

PO files may be in any encoding that iconv knows, named by the header's
charset (UTF-8 without one), or in UTF-16 or UTF-32, as a byte order mark
or the file's first bytes show. Shift_JIS, Big5, GBK and the like are
decoded before escapes are read; the bytes 0x5C and 0x7E are a backslash
and a tilde in all of them (not the yen sign and an overline, as the system
converts Shift_JIS). CSV files are UTF-8, with commas, semicolons
or tabs between the columns, as the header row Entry,English,Translation
shows. XLIFF files are UTF-8. A UTF-8 byte order mark is fine in all three.

Without --base the file holds the entries of IN in order, with its language,
author and version (empty, empty and 1 where IN has none).

With --base, the base file is updated: its language, author and version are
kept unless IN carries them; its entries stay in their order and the k-th
entry of IN with a given English text gives its translation to the k-th
entry of the base with that text, and base entries that IN lacks keep
their translation. An entry of IN whose English text the base lacks is
listed, with the base entry whose text it looks like (the same words but
for spaces, case, punctuation, or one word added, removed or changed):
  IN:LINE: entry N ("NEW"): the base has no such English text; it looks
  like entry M's English text, changed ("OLD" became "NEW"); not added
  (--add-new adds it)
Such an entry makes the status 1 and nothing is written; --add-new adds
them at the end, and --accept-damage alone writes the file without them. The base
may be FILE.qrx itself. A language or author that is empty, or one of the
placeholders gettext's tools write ("FULL NAME <EMAIL@ADDRESS>",
"Automatically generated", "LANGUAGE <LL@li.org>"), is not carried.

Entries marked fuzzy (guesses to review: in PO files the "fuzzy" flag, as
msgmerge sets it; in XLIFF files the target states listed below) are left
out: the base keeps its translation, or the entry stays untranslated; a
line on standard error counts them. --use-fuzzy takes them, each with a
warning.

With --base, the base shows what changed on the way. An entry whose
English text the base lacks, but which is a base entry's text after the
changes spreadsheets and editors make (leading zeros dropped, 1e5 written
1.00E+05, $5 written $5.00, a formula such as =Total made #NAME?, 01:00 made
01:00:00 AM, 1/2 made 01/02/26, CR LF made LF, 0 bytes dropped, a text
cut at its first 0 byte as msgcat and msgmerge cut it, escapes
such as \", \n, \001 or &#x0; written as text), is listed as
  IN:LINE: entry N: the English text was changed on its way ("OLD" became
  "NEW"); its translation was not taken
and not added (--add-new adds it at the end). A translation, language or
author that became question marks where the base has letters, lost its
leading zeros, became an error value or a spreadsheet's date, or whose line
breaks or escapes changed, is listed the same way. Any such line makes the
status 1 and nothing is written, unless --accept-damage is given.

Translations that drop a placeholder are written as they are, with a
warning. Without --base, so are a CSV file's entries that a spreadsheet
seems to have changed: an error value such as #NAME? in either column (a
text starting with "=" taken for a formula), a date or time in a form only
a spreadsheet writes where the English text has none (01:00 made 01:00:00
AM, 1/2 made 01/02/26), a number without the leading zeros its English text
(or its translation) has (0123 made 123), a translation of question marks
only where the English text has letters, an English text that came back
without quotes as a number or a date. To
keep a spreadsheet from doing that, import the CSV file with every column as
Text (in the text import dialog, select all columns and set the column type
to Text).

A PO file that gives the same English text twice in the same context
(msgctxt) is refused with the lines of both, as msgfmt refuses it; so is a
PO file without entries, unless --base is given.

XLIFF: the trans-units of every file and group, in document order; the
language and author come from a header unit (restype
x-gettext-domain-header) as from a PO header. A target whose state is
needs-review-translation, needs-review-adaptation, needs-review-l10n,
needs-adaptation or needs-l10n, or needs-translation or new while it holds
text, counts as fuzzy; approved="no" alone does not. Files with a document
type declaration (<!DOCTYPE) are refused.

Exit status: 0 written, 1 characters the code page cannot hold, texts
changed on their way (without --accept-damage) or a PO file without
entries, 2 a file could not be read or written, or IN is not well-formed.
)",
          {"code-page", "output", "base", "from", "use-fuzzy", "accept-damage", "add-new"}, 1, 1}},
        {"new",
         {R"(Usage: qrx new [--code-page NAME] FILE [--language L] [--author A] [--force]

Writes the translation file that the editor's New followed by Save writes:
every catalogue text, untranslated, sorted by English, with the given
language and author (empty by default). An existing FILE is only replaced
with --force.

Exit status: 0 written, 2 the file could not be written or the arguments are
wrong.
)",
          {"code-page", "language", "author", "force"}, 1, 1}},
        {"fill",
         {R"(Usage: qrx fill [--code-page NAME] FILE.qrx -o OUT.qrx [--language L] [--memory DB]

Gives every empty translation of FILE.qrx whose best suggestion of the
translation memory is a match at 100 % that suggestion, and writes the
result to OUT.qrx (which may be FILE.qrx itself). A match at 100 % is an
English text that is the same once numbers and placeholders are set aside,
with the asked text's numbers and placeholders carried into the translation
("2 hours" = "2 Stunden" fills "3 hours" with "3 Stunden"). Guesses below
100 % are never written: a translation file has no mark for a text still to
be checked. The language is the file's, unless --language names another.
A suggestion that drops a placeholder is written with a warning, as import
does; one that the code page cannot hold is left out with a warning.
Prints
  N of M empty translations filled

The translation memory is the editor's, $XDG_DATA_HOME/halvorn-translation-
editor/memory.db (~/.local/share/... where XDG_DATA_HOME is not set), unless
--memory names another database.

Exit status: 0 written, 2 a file or the translation memory could not be read
or written, or the file names no language and --language is not given.
)",
          {"code-page", "output", "language", "memory"}, 1, 1}},
        {"memory add",
         {R"(Usage: qrx memory add [--code-page NAME] FILE... [--language L] [--memory DB]

Adds the translated entries of each file to the translation memory, all of
a file or nothing: translation files (.qrx), PO (.po, .pot), XLIFF (.xlf,
.xliff) and TMX 1.4 (.tmx) files. A unit (an English text, its translation
and the language) already in the memory is not added again. For each file:
  FILE: N added, M already known

The language is the file's (the Language of a translation file, the header
of a PO or XLIFF file), unless --language names it. Languages are compared
by the language they name: "Deutsch", "German" and "de_DE" are German; a
text that names none is a language of its own, compared without case.
Entries marked fuzzy and translations that lack a placeholder of their
English text are left out, with a note. A TMX file gives every language
pair with English as the source (with --language, those of that language
only); its units come "imported from NAME".

The translation memory is the editor's, $XDG_DATA_HOME/halvorn-translation-
editor/memory.db (~/.local/share/... where XDG_DATA_HOME is not set), unless
--memory names another database.

Exit status: 0 added, 2 a file or the translation memory could not be read
or written, or a file names no language and --language is not given.
)",
          {"code-page", "language", "memory"}, 1, SIZE_MAX}},
        {"memory suggest",
         {R"(Usage: qrx memory suggest TEXT --language L [--limit N] [--memory DB]

Lists the translation memory's suggestions for the English TEXT in the
language, best first (up to 5, or N), one a line:
  PERCENT<tab>TRANSLATION<tab>ENGLISH
with ENGLISH the stored text the suggestion came from. 100 is an English text
that is the same once numbers and placeholders are set aside, its
translation given with TEXT's numbers and placeholders; below 100, down to
70, the likeness of the two English texts (each number and placeholder
counts as one character). In the texts, a backslash, a tab and the line
breaks are written \, 	, 
 and 
.

Exit status: 0 suggestions listed, 1 none, 2 the translation memory could
not be read.
)",
          {"code-page", "language", "limit", "memory"}, 1, 1}},
        {"memory export",
         {R"(Usage: qrx memory export --language L [-o OUT.tmx] [--memory DB]

Writes the translation memory's units of the language as a TMX 1.4 file
(UTF-8), in the order they were added, to OUT.tmx or to standard output.
xml:lang is L where L is a language tag such as de or pt-BR, else the code
of the language L names ("de" for "German"). A unit whose texts hold a
control character that XML cannot carry is left out, with a note.

Exit status: 0 written, 2 the translation memory could not be read or OUT
not written.
)",
          {"code-page", "language", "output", "memory"}, 0, 0}},
        {"memory languages",
         {R"(Usage: qrx memory languages [--memory DB]

Lists the languages of the translation memory, one a line, with the number
of units of each:
  LANGUAGE<tab>UNITS

Exit status: 0 listed, 2 the translation memory could not be read.
)",
          {"code-page", "memory"}, 0, 0}},
    };
    return commands;
}

// Wrong arguments, as opposed to a failure while working. The separate type lets Run catch just
// these around ParseArguments and add the hint about --help, while other exceptions pass through
// to main unchanged.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The options that are flags, or null for one that takes a value.
bool *Flag(Options &o, const std::string &option)
{
    // The result points into the caller's Options, so ParseArguments can set the flag without
    // knowing which one it is. A new flag needs a branch here as well as its name in the option
    // list of each command that takes it.
    if (option == "force")
        return &o.force;
    if (option == "strict")
        return &o.strict;
    if (option == "use-fuzzy")
        return &o.useFuzzy;
    if (option == "accept-damage")
        return &o.acceptDamage;
    if (option == "add-new")
        return &o.addNew;
    if (option == "consistency")
        return &o.consistency;
    // Null is not an error here: it sends ParseArguments on to Slot, where the option is taken to
    // need a value.
    return nullptr;
}

// The counterpart of Flag for options with a value. It returns the address of the optional itself
// rather than of the string, so that the caller can tell an option that was not given from one
// given with an empty value, and can refuse a second one.
std::optional<std::string> *Slot(Options &o, const std::string &option)
{
    if (option == "code-page")
        return &o.codePage;
    if (option == "output")
        return &o.output;
    if (option == "to")
        return &o.to;
    if (option == "from")
        return &o.from;
    if (option == "base")
        return &o.base;
    if (option == "language")
        return &o.language;
    if (option == "author")
        return &o.author;
    if (option == "target-language")
        return &o.targetLanguage;
    if (option == "words")
        return &o.words;
    if (option == "suggest")
        return &o.suggest;
    if (option == "memory")
        return &o.memory;
    if (option == "limit")
        return &o.limit;
    // ParseArguments does not test for this null. It relies on having checked the name against the
    // command's list first, and on every listed name other than the flags and "spelling" having a
    // branch above.
    return nullptr;
}

// The seconds of --suggest: "all" (no bound), "none" (0) or a number of
// seconds such as 10 or 0.5.
std::optional<double> SuggestSeconds(const std::string &value)
{
    // An empty optional stands for no time limit, which keeps it apart from 0.0, the value for no
    // suggestions at all.
    if (value == "all")
        return std::nullopt;
    if (value == "none")
        return 0.0;
    // Only digits and at most one point pass, so a sign, an exponent or a word such as "inf" is
    // refused although strtod would read it. "0.5" has one point and passes, "1.2.3" has two and
    // fails, "-1" and "1e3" fail on their characters. A lone point is excluded by itself, since it
    // meets the other conditions but holds no digit.
    const bool number = !value.empty() && value.find_first_not_of("0123456789.") == std::string::npos &&
                        std::count(value.begin(), value.end(), '.') <= 1 && value != ".";
    if (!number)
        throw UsageError("--suggest must be all, none or a number of seconds such as 10 or 0.5, not \"" + value +
                         "\"");
    // No end pointer is needed, as the check above leaves only digits with at most one point: "10"
    // gives 10.0 and "0.5" gives 0.5.
    return std::strtod(value.c_str(), nullptr);
}

// Parses the arguments after the command name. Returns false when --help
// was asked for.
bool ParseArguments(const std::string &command, const CommandInfo &info, int argc, char **argv, int first,
                    Options *o)
{
    // This is the full name, so for the memory commands it is both words. The checks below compare
    // against names of that form.
    o->command = command;
    bool optionsEnded = false;
    // Options and files may come in any mix and order. That is why the rules that join two options
    // are checked only after the loop, when all of them are known.
    for (int i = first; i < argc; ++i) {
        const std::string arg = argv[i];
        // The size test comes first so that arg[0] is read only where a character exists. It also
        // makes an empty argument and a single "-" count as files; whether they are acceptable is
        // decided later. After "--" everything is a file, so a name such as "-x.qrx" can still be
        // given.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            o->files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Returning here skips all the checks after the loop, so "qrx export --help" works without
        // a file or --to. An error in an earlier argument is still reported first, and a "--help"
        // that follows an option needing a value is taken as that value.
        if (arg == "-h" || arg == "--help")
            return false;

        std::string name;
        std::optional<std::string> value;
        // Only the exact argument "-o" is the short form, with its value in the next argument.
        // "-oOUT" does not start with two dashes and ends as an unknown option.
        if (arg == "-o") {
            name = "output";
        } else if (arg.rfind("--", 0) == 0) {
            const auto eq = arg.find('=');
            // The name lies between the two dashes and the first "=". For "--to=po" the sign is at
            // index 4, so the name is the 2 characters from index 2, "to", and the value is "po".
            // Further "=" signs belong to the value, and "--author=" gives a value that is present
            // but empty.
            name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            if (eq != std::string::npos)
                value = arg.substr(eq + 1);
        } else {
            throw UsageError("unknown option " + arg + " for " + command);
        }
        // An option that exists for another command is unknown here. Since -o has become "output"
        // by now, "qrx check -o X" is refused too, with the long name in the message. The calls to
        // Flag and Slot below depend on this check having passed.
        if (std::find(info.options.begin(), info.options.end(), name) == info.options.end())
            throw UsageError("unknown option --" + name + " for " + command);
        // Handled before Flag and Slot because it fits neither: it may stand alone or carry a
        // value. In "--spelling de_DE a.qrx" the word de_DE is therefore a file, not the
        // dictionary.
        if (name == "spelling") {
            // The dictionary is optional, so only ever given after "=".
            if (o->spelling)
                throw UsageError("--spelling is given twice");
            if (value && value->empty())
                throw UsageError("--spelling= needs a dictionary or a language after \"=\"");
            // The optional is now set even when no dictionary was named, so that the tests further
            // down see that spelling was asked for. An empty string in it can only mean that none
            // was named, as "--spelling=" has just been refused.
            o->spelling = value.value_or(std::string());
            continue;
        }
        // Giving a flag twice is harmless, as it is just set to true again. A value is refused
        // even if it looks like a yes or no, so "--strict=no" is an error and does not turn
        // checking on by surprise.
        if (bool *flag = Flag(*o, name)) {
            if (value)
                throw UsageError("--" + name + " takes no value");
            *flag = true;
            continue;
        }
        // Without "=", the next argument is the value whatever it looks like, even if it starts
        // with a dash. Moving i past it keeps the loop from reading it again as a file or an
        // option.
        if (!value) {
            if (i + 1 >= argc)
                throw UsageError("--" + name + " needs a value");
            value = argv[++i];
        }
        auto *slot = Slot(*o, name);
        // A repeated option is an error rather than the last one winning, so two different -o
        // names cannot silently lose one. An option given first with an empty value counts as
        // given.
        if (*slot)
            throw UsageError("--" + name + " is given twice");
        *slot = *value;
    }

    // memory suggest's one argument is the English text, which may be empty.
    const bool text = command == "memory suggest";
    // The lower limit is checked first, so the code after it may use files.front() for the
    // commands that need at least one.
    if (o->files.size() < info.minFiles)
        throw UsageError(command + " needs " +
                         (text ? "the English text" : info.maxFiles == 1 ? "a file" : "at least one file"));
    // The indexes are valid because the count is above the limit: with a limit of 0 there is at
    // least files[0], with a limit of 1 at least files[1]. With SIZE_MAX the condition cannot
    // hold.
    if (o->files.size() > info.maxFiles)
        throw UsageError(info.maxFiles == 0 ? command + " takes no file; " + o->files[0] + " is one too many"
                         : text ? command + " takes one text (in quotes where it has spaces); " + o->files[1] +
                                      " is one too many"
                                : command + " takes one file; " + o->files[1] + " is one too many");
    for (const auto &file : o->files)
        if (file.empty() && !text)
            throw UsageError("an empty file name");
    if (o->memory && o->memory->empty())
        throw UsageError("--memory needs the path of a database");

    // Words and suggestions only have an effect while spelling is checked, so giving them without
    // --spelling is reported instead of being ignored.
    if (o->words && !o->spelling)
        throw UsageError("--words is for --spelling");
    if (o->suggest) {
        if (!o->spelling)
            throw UsageError("--suggest is for --spelling");
        // Assigned only when --suggest was given; otherwise the field keeps the value it has in a
        // fresh Options.
        o->suggestSeconds = SuggestSeconds(*o->suggest);
    }

    if (command == "export") {
        // An explicit --to wins over the ending of the output name. A name whose ending tells
        // nothing leaves the option unset, and the next check then asks for it. This guess has to
        // come before the checks below, which all read *o->to.
        if (!o->to && o->output)
            if (auto guessed = FormatFromFileName(*o->output); !guessed.empty())
                o->to = guessed;
        if (!o->to)
            throw UsageError("export needs --to po, --to csv or --to xliff");
        if (*o->to != "po" && *o->to != "csv" && *o->to != "xliff")
            throw UsageError("--to must be po, csv or xliff, not " + *o->to);
        // Thanks to the guess above, "-o OUT.xlf --target-language de" passes without --to.
        if (o->targetLanguage && *o->to != "xliff")
            throw UsageError("--target-language is for --to xliff");
        if (o->targetLanguage && !IsLanguageTag(*o->targetLanguage))
            throw UsageError("--target-language must be a language tag such as de, pt-BR or sr_Latn (parts of up "
                             "to 8 letters or digits joined by - or _), not \"" + *o->targetLanguage + "\"");
    }
    // These commands read no translation file from which a language could be taken, so it has to
    // be given, and not as an empty text. "memory add" and "fill" may leave it out, as their files
    // can name one.
    if (command == "memory suggest" || command == "memory export") {
        if (!o->language || o->language->empty())
            throw UsageError(command + " needs --language, the language of the translations");
    }
    if (command == "memory suggest" && o->limit) {
        const std::string &n = *o->limit;
        // The order of the tests matters. At most 6 characters, all of them digits, are left when
        // std::stoul is reached, so it can neither throw nor overflow; the largest value is
        // 999999. "0" and "000" both convert to 0 and are refused, while "007" is accepted.
        if (n.empty() || n.size() > 6 || n.find_first_not_of("0123456789") != std::string::npos || std::stoul(n) == 0)
            throw UsageError("--limit must be a number of suggestions from 1 on, not \"" + n + "\"");
    }
    if (command == "fill") {
        // A "-" is refused as well as a missing name, because the result has to go to a named file
        // and not to standard output.
        if (!o->output || *o->output == "-")
            throw UsageError("fill needs -o OUT.qrx, the file to write (which may be FILE itself)");
    }
    if (command == "import") {
        if (!o->output || *o->output == "-")
            throw UsageError("import needs -o FILE.qrx, the file to write");
        if (o->from && *o->from != "po" && *o->from != "csv" && *o->from != "xliff")
            throw UsageError("--from must be po, csv or xliff, not " + *o->from);
        // Without a base every entry of the input is written anyway, so there is nothing for
        // --add-new to decide.
        if (o->addNew && !o->base)
            throw UsageError("--add-new is for --base: it adds the entries whose English text the base lacks");
        // The name is consulted only when --from is missing, so an input with any ending can be
        // read if its format is stated. Failing here reports the problem before the input is
        // opened.
        if (!o->from && FormatFromFileName(o->files.front()).empty())
            throw UsageError("cannot tell the format of " + o->files.front() +
                             " from its name; use --from po, --from csv or --from xliff");
    }
    return true;
}

// The code page named on the command line, trying the spellings people use
// for the same table: "windows-1251", "win1251", "cp-1251", "1251". Empty
// when no spelling names one; where the system's converters could not be
// opened, that is the reason, whatever the name, and it is thrown.
std::optional<halvorn::CodePage> ResolveCodePage(const std::string &name)
{
    if (name.empty())
        return std::nullopt;
    // Tries one spelling. An unknown name gives an empty result, so that the caller can go on to
    // the next spelling; any other failure would hit the other spellings too and is thrown at
    // once. The message gets the name as the user typed it, not the spelling being tried.
    auto load = [&name](const std::string &spelling) {
        halvorn::CodePage::LoadFailure failure;
        auto cp = halvorn::CodePage::Load(spelling, &failure);
        if (!cp && !failure.unknown)
            throw std::runtime_error(halvorn::CodePage::ConvertersMessage(name, failure.error));
        return cp;
    };
    // The name goes in unchanged first, so one that the loader knows as it stands never passes
    // through the rewriting below.
    if (auto cp = load(name))
        return cp;
    // Drops dashes, underscores and spaces and lowers ASCII capitals by adding 32, the distance
    // between the two cases. "Windows-1251" becomes "windows1251", so each prefix below is needed
    // in one form only.
    std::string compact;
    for (char c : name)
        if (c != '-' && c != '_' && c != ' ')
            compact += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    // Removes a known prefix and asks for "CP" plus the rest, if that is digits only. For
    // "windows1251" the prefix "windows" leaves "1251", which loads as "CP1251". The prefix "win"
    // fits the same text but leaves "dows1251", which the digit test drops, so the longer and the
    // shorter prefix cannot get in each other's way.
    for (std::string_view prefix : {"windows", "win", "cp", "ms", ""}) {
        if (compact.rfind(prefix, 0) != 0)
            continue;
        const std::string digits = compact.substr(prefix.size());
        if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos)
            if (auto cp = load("CP" + digits))
                return cp;
    }
    // Empty means that the name is unknown, which Run reports as wrong arguments. Converters that
    // could not be opened never end here, as they have thrown already.
    return std::nullopt;
}

// Control goes one way: help and version requests are answered first, then the command name is
// looked up, its arguments are parsed, the code page is settled, and one of the command functions
// runs and supplies the exit status. Wrong arguments and an unknown code page are thrown before
// any command function starts, so they leave the files alone.
int Run(int argc, char **argv)
{
    if (argc < 2) {
        // Help that nobody asked for goes to standard error with a failing status, so a script
        // that forgot the command does not take it for output. The same split is made for "qrx
        // memory" below.
        std::fputs(kUsage, stderr);
        return kExitError;
    }
    const std::string command = argv[1];
    if (command == "-h" || command == "--help" || command == "help") {
        // The group needs its own case, as a lookup of "memory" alone in the table would find
        // nothing.
        if (command == "help" && argc == 3 && std::string_view(argv[2]) == "memory") {
            std::fputs(kMemoryUsage, stdout);
        } else if (command == "help" && argc > 2) {
            // Joins up to two words into a table key, so "qrx help memory add" asks for "memory
            // add". A second word after a command of one word makes a key that does not exist, and
            // is reported as unknown.
            const std::string asked = std::string(argv[2]) + (argc > 3 ? " " + std::string(argv[3]) : "");
            auto it = Commands().find(asked);
            if (it == Commands().end())
                throw UsageError("unknown command " + asked);
            std::fputs(it->second.help, stdout);
        } else {
            std::fputs(kUsage, stdout);
        }
        return kExitOk;
    }
    if (command == "--version") {
        std::printf("qrx %s\n", halvorn::kVersion);
        return kExitOk;
    }
    // memory's commands are named by two words.
    std::string name = command;
    // Index of the first argument after the command name: 2 for "qrx check FILE", 3 for "qrx
    // memory add FILE".
    int first = 2;
    if (command == "memory") {
        // The count is tested first, so argv[2] is only read where it exists.
        if (argc < 3 || std::string_view(argv[2]) == "-h" || std::string_view(argv[2]) == "--help") {
            std::fputs(kMemoryUsage, argc < 3 ? stderr : stdout);
            return argc < 3 ? kExitError : kExitOk;
        }
        name = "memory " + std::string(argv[2]);
        first = 3;
        // Looked up here already so that the message can name the four memory commands; the
        // general lookup below would only say that the command is unknown.
        if (Commands().find(name) == Commands().end())
            throw UsageError("unknown command " + name + "; memory takes add, suggest, export or languages");
    }
    const auto it = Commands().find(name);
    // An empty command name is fine here: index 0 of an empty std::string is the null character,
    // which is no dash, so it is reported as an unknown command.
    if (it == Commands().end())
        throw UsageError(command[0] == '-' ? "an option before the command: " + command
                                           : "unknown command " + command);

    Options options;
    try {
        // False means that help was asked for, which is a success and not an error. The options
        // may be only partly filled then and are not used.
        if (!ParseArguments(name, it->second, argc, argv, first, &options)) {
            std::fputs(it->second.help, stdout);
            return kExitOk;
        }
    } catch (const UsageError &e) {
        // Adds the pointer to the command's own help to every message from ParseArguments in one
        // place. The name holds both words for a memory command, so the line can be typed as
        // shown. Only the parsing is inside the try block, so errors from the work itself do not
        // get this hint.
        throw UsageError(std::string(e.what()) + "\nTry \"qrx " + name + " --help\".");
    }

    // Stays empty when --code-page was not given, which is how CodePageChoice learns that no page
    // was named.
    std::optional<halvorn::CodePage> chosen;
    if (options.codePage) {
        chosen = ResolveCodePage(*options.codePage);
        // The help's --code-page line is the same for every command, so this message gives
        // examples of valid names instead of the hint about --help.
        if (!chosen)
            throw UsageError("unknown code page " + *options.codePage +
                             "; use a single-byte code page such as CP1252 or windows-1251");
    }
    // The page is moved out here, so chosen must not be used after this line; the commands get
    // codePages instead.
    CodePageChoice codePages(std::move(chosen));

    if (command == "check")
        return RunCheck(options, codePages);
    if (command == "dump")
        return RunDump(options, codePages);
    if (command == "export")
        return RunExport(options, codePages);
    if (command == "import")
        return RunImport(options, codePages);
    if (command == "fill")
        return RunFill(options, codePages);
    // The memory commands have to be told apart by name, because command is just "memory" for all
    // of them. For the other commands the two strings are equal.
    if (name == "memory add")
        return RunMemoryAdd(options, codePages);
    if (name == "memory suggest")
        return RunMemorySuggest(options, codePages);
    if (name == "memory export")
        return RunMemoryExport(options, codePages);
    if (name == "memory languages")
        return RunMemoryLanguages(options, codePages);
    // Reached only for "new", as every other key of the table has its branch above and unknown
    // names were refused earlier. A command added to the table without a branch here would end up
    // in RunNew, which writes a file, so both have to be changed together.
    return RunNew(options, codePages);
}

}  // namespace

// Turns every outcome into an exit status: the one Run returns, or the error status when an
// exception ends the work. Messages go to standard error, so they do not mix with a dump or an
// export on standard output.
int main(int argc, char **argv)
{
    try {
        return Run(argc, argv);
    } catch (const UsageError &e) {
        // The message is passed as an argument and not as the format, because it often quotes what
        // the user typed, and a percent sign in a file name must print as it is. This handler has
        // to stand before the one for std::exception, from which UsageError derives.
        std::fprintf(stderr, "qrx: %s\n", e.what());
        return kExitError;
    } catch (const std::exception &e) {
        // Takes the failures that are not about the arguments, such as converters that could not
        // be opened in ResolveCodePage.
        std::fprintf(stderr, "qrx: %s\n", e.what());
        return kExitError;
    }
}
