/*
 * Keeps translated texts in an SQLite database and finds those that resemble an English text. Open
 * makes or checks the database; Add and AddAll go through AddGroups, which skips units already
 * stored, stores the rest and files them under 32-bit hashed terms for their texts, shape and
 * words. Suggest hashes the asked text the same way, reads the units filed under those terms and
 * lets Percent judge them. Index entries from small adds gather in recent_terms and move to terms
 * in bulk, so lookups read both tables. Reason puts SQLite's error codes into the user's words.
 */
#include "Memory.h"

#include "Dictionaries.h"
#include "Matching.h"
#include "Placeholders.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unordered_map>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvorn::memory {

namespace {

// Written into a new database and compared by Open with the id in the file it is given. With
// another value here, Open would refuse the memories that exist already.
constexpr std::int64_t kApplicationId = 0x48544d31;  // "HTM1"
// How long a call waits for another program's transaction to end.
constexpr int kBusyMilliseconds = 10000;
// A word filed under more units than this is too common to find candidates
// by; the rarer words of the text find them.
constexpr int kCommonWord = 5000;
// The candidates compared in full, those sharing the most words first.
constexpr std::size_t kMostCandidates = 64;
// recent_terms is merged into terms from this many entries on.
constexpr std::int64_t kMergeFloor = 200000;
// The units of the same shape looked at for a match at 100 percent.
constexpr int kMostSameShape = 200;

// Owns one prepared statement and finalises it at the end of its scope. A failed prepare is kept
// in rc_, so callers ask prepared() before the first bind or step. A statement that is run again
// has to be reset before it is bound again.
class Statement {
public:
    Statement(sqlite3 *db, const char *sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &s_, nullptr); }
    ~Statement() { sqlite3_finalize(s_); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    bool prepared() const { return rc_ == SQLITE_OK; }
    int prepareError() const { return rc_; }
    Statement &bind(int i, std::int64_t v)
    {
        sqlite3_bind_int64(s_, i, v);
        return *this;
    }
    Statement &bind(int i, std::string_view v)
    {
        // SQLITE_STATIC makes SQLite keep the pointer and copy nothing, so the bytes must stay in
        // place for as long as the statement is stepped with them.
        sqlite3_bind_text64(s_, i, v.data(), v.size(), SQLITE_STATIC, SQLITE_UTF8);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int step() { return sqlite3_step(s_); }
    void reset()
    {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(s_, column); }
    std::string_view text(int column) const
    {
        // The view points into SQLite's own buffer and ends with the next step, reset or finalise;
        // what must live longer is copied. The text is asked for before its length, so that the
        // length counts the bytes of the UTF-8 form.
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(s_, column));
        return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(s_, column))) : std::string_view();
    }

private:
    sqlite3_stmt *s_ = nullptr;
    int rc_ = SQLITE_OK;
};

// The reason for a failed call in the user's words.
Failure Reason(sqlite3 *db, int rc, const std::string &path, std::string_view doing)
{
    std::string what;
    // Extended codes keep the primary code in their low byte, so the mask folds a family into one
    // case: SQLITE_IOERR_WRITE is 778, or 0x30A, and 0x30A & 0xFF is 10, SQLITE_IOERR.
    switch (rc & 0xFF) {
    case SQLITE_FULL:
        what = "the disk is full";
        break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        what = "the file is damaged or is not a translation memory";
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        what = "another program kept it busy for longer than " + std::to_string(kBusyMilliseconds / 1000) + " seconds";
        break;
    case SQLITE_READONLY:
        what = "the file can only be read";
        break;
    case SQLITE_CANTOPEN:
        what = "the file could not be opened";
        break;
    case SQLITE_IOERR:
        what = "the disk reported an error";
        break;
    default:
        what = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        break;
    }
    // The system's own words where the system refused; a write refused for
    // want of room is a full disk, whichever of SQLite's calls met it.
    if (const int error = db ? sqlite3_system_errno(db) : 0;
        error != 0 && ((rc & 0xFF) == SQLITE_IOERR || (rc & 0xFF) == SQLITE_CANTOPEN)) {
        if (error == ENOSPC || error == EDQUOT)
            what = "the disk is full";
        else
            what += std::string(" (") + std::strerror(error) + ")";
    }
    return {"The translation memory " + path + " could not be " + std::string(doing) + ": " + what + ".", what};
}

// Each step can be undone, so two different inputs never give the same 64-bit result; texts
// collide only in Fnv or where Short cuts the result to 32 bits.
std::uint64_t Mix(std::uint64_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

std::uint64_t Fnv(std::uint64_t h, std::string_view bytes)
{
    // Xor first, then multiply, the order of FNV-1a. The state comes in as h, so a hash can run on
    // over a second text, as in UnitKey. Without the cast, bytes from 0x80 on would be
    // sign-extended where char is signed, and the hash would differ between platforms.
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    return h;
}

// Keys and terms are 32 bits, which SQLite stores in 4 bytes: two texts
// that share one are told apart by comparing them (a key) or cost a
// candidate that does not match (a term).
std::int64_t Short(std::uint64_t h) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(Mix(h) >> 32)); }

// The key a unit is found by when it is added again.
std::int64_t UnitKey(std::int64_t language, std::string_view english, std::string_view translation)
{
    // The xor with 0xFF and the length added at the end both mark where the English text stops:
    // without them "ab" with "c" and "a" with "bc" would run through the same bytes and share a
    // key.
    std::uint64_t h = Fnv(0xcbf29ce484222325ULL ^ static_cast<std::uint64_t>(language), english);
    h = Fnv(h ^ 0xFF, translation);
    // Keys and terms are stored in the database. A change to this formula or to the hashes beneath
    // it would hide the stored units from the check for known ones, and a file added again would
    // be stored twice.
    return Short(h + english.size());
}

// The index's terms: a word, or the whole shape, of a language's texts.
std::int64_t WordTerm(std::int64_t language, std::string_view word)
{
    // Words, shapes, loose shapes and unit keys share one term column, so each kind starts from a
    // constant of its own. With the language in the hash, kCommonWord counts a word's units within
    // one language.
    return Short(Fnv(0x84222325cbf29ce4ULL + static_cast<std::uint64_t>(language), word));
}

std::int64_t ShapeTerm(std::int64_t language, std::uint64_t shapeHash)
{
    return Short(shapeHash ^ Mix(static_cast<std::uint64_t>(language) + 0x9e3779b97f4a7c15ULL));
}

std::int64_t LooseTerm(std::int64_t language, std::uint64_t looseHash)
{
    return Short(looseHash ^ Mix(static_cast<std::uint64_t>(language) + 0x7f4a7c159e3779b9ULL));
}

// Changes A to Z only. The bytes of a multi-byte UTF-8 character lie from 0x80 up and pass through
// whole, and the locale plays no part. As the key in languages.fold, the result lets "pt-BR" and
// "PT-br" share a row.
std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool Execute(sqlite3 *db, const char *sql, int &rc)
{
    rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    return rc == SQLITE_OK;
}

// Makes the folder and those above it that are missing, mode 0700.
int MakeFolders(const std::string &folder)
{
    if (folder.empty())
        return 0;
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    // Parents come first, since mkdir makes one level only: for /a/b/c where only /a exists, the
    // inner call makes /a/b and this one then makes c. A slash at position 0 is the root, which
    // ends the climb.
    const std::size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0)
        if (const int error = MakeFolders(folder.substr(0, slash)))
            return error;
    // EEXIST counts as success, because another program may have made the folder since the stat
    // above.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return errno;
    return 0;
}

// Run by Open on an empty database only, so a change to a table here does not reach databases that
// exist already. The two term tables are stored in the order of their primary key: a term's units
// lie side by side, and a repeated pair is refused, hence OR IGNORE in the inserts.
// languages.units and sizes are running totals that AddGroups keeps up.
const char *kSchema =
    "CREATE TABLE languages(id INTEGER PRIMARY KEY, name TEXT NOT NULL, fold TEXT NOT NULL UNIQUE,"
    " units INTEGER NOT NULL DEFAULT 0);"
    // Each add of a file: where its units came from and when.
    "CREATE TABLE batches(id INTEGER PRIMARY KEY, origin TEXT NOT NULL, added INTEGER NOT NULL);"
    "CREATE TABLE units(id INTEGER PRIMARY KEY, language INTEGER NOT NULL, batch INTEGER NOT NULL,"
    " english TEXT NOT NULL, translation TEXT NOT NULL);"
    // The index: each unit under its shape and its words, per language.
    // The index: each unit under its key (its language and texts), its shape
    // and its words. Adds go to recent_terms, small enough that a file's
    // entries touch few of its pages; it is merged into terms, in terms'
    // order, once it holds an eighth as many.
    "CREATE TABLE terms(term INTEGER NOT NULL, unit INTEGER NOT NULL, PRIMARY KEY(term, unit)) WITHOUT ROWID;"
    "CREATE TABLE recent_terms(term INTEGER NOT NULL, unit INTEGER NOT NULL, PRIMARY KEY(term, unit)) WITHOUT ROWID;"
    "CREATE TABLE sizes(name TEXT PRIMARY KEY, entries INTEGER NOT NULL);"
    "INSERT INTO sizes VALUES('terms', 0), ('recent_terms', 0);";

}  // namespace

bool WorthKeeping(std::string_view english, std::string_view translation)
{
    return !translation.empty() && ParametersMatch(english, translation);
}

std::string DefaultPath()
{
    std::string base;
    if (const char *xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
        base = xdg;
    } else if (const char *home = std::getenv("HOME"); home && *home) {
        base = std::string(home) + "/.local/share";
    } else {
        return {};
    }
    return base + "/halvorn-translation-editor/memory.db";
}

Memory::Memory(std::string path) : path_(std::move(path)) {}

// The source is left with a null db_, so its destructor closes nothing and the connection has one
// owner.
Memory::Memory(Memory &&other) noexcept : path_(std::move(other.path_)), db_(std::exchange(other.db_, nullptr)) {}

Memory &Memory::operator=(Memory &&other) noexcept
{
    if (this != &other) {
        sqlite3_close_v2(db_);
        path_ = std::move(other.path_);
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

Memory::~Memory() { sqlite3_close_v2(db_); }

Result<Memory> Memory::Open(std::string path)
{
    if (path.empty())
        path = DefaultPath();
    if (path.empty())
        return Result<Memory>::Failed(
            {"The translation memory has no place: neither XDG_DATA_HOME nor HOME is set.",
             "it has no place: neither XDG_DATA_HOME nor HOME is set"});
    // Owns the connection as soon as sqlite3_open_v2 fills db_, so the early returns below close
    // it, also after a failed open, which can still leave a handle behind.
    Memory memory(path);
    const std::size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0)
        if (const int error = MakeFolders(path.substr(0, slash)))
            return Result<Memory>::Failed({"The folder of the translation memory " + path +
                                               " could not be made: " + std::strerror(error) + ".",
                                           std::string("its folder could not be made: ") + std::strerror(error)});
    // The file is made here, so that it is the user's alone from the start;
    // the database's other files take its mode.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return Result<Memory>::Failed(
            {"The translation memory " + path + " could not be opened: " + std::strerror(errno) + ".",
             std::strerror(errno)});
    ::close(fd);

    // SQLITE_OPEN_CREATE is not needed, as the file was made above and SQLite takes a file of zero
    // bytes for an empty database. SQLITE_OPEN_NOMUTEX leaves out the connection's own lock, hence
    // the rule of one thread at a time.
    int rc = sqlite3_open_v2(path.c_str(), &memory.db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK)
        return Result<Memory>::Failed(Reason(memory.db_, rc, path, "opened"));
    sqlite3_extended_result_codes(memory.db_, 1);
    sqlite3_busy_timeout(memory.db_, kBusyMilliseconds);
    sqlite3 *db = memory.db_;

    // What the file holds, read before anything is written to it.
    auto readState = [&](std::int64_t &application, std::int64_t &version, std::int64_t &tables) {
        Statement s(db, "SELECT (SELECT application_id FROM pragma_application_id),"
                        " (SELECT user_version FROM pragma_user_version), (SELECT count(*) FROM sqlite_master)");
        if (!s.prepared())
            return s.prepareError();
        const int stepped = s.step();
        if (stepped != SQLITE_ROW)
            return stepped;
        application = s.integer(0);
        version = s.integer(1);
        tables = s.integer(2);
        return SQLITE_OK;
    };
    std::int64_t application = 0, version = 0, tables = 0;
    if ((rc = readState(application, version, tables)) != SQLITE_OK)
        return Result<Memory>::Failed(Reason(db, rc, path, "read"));
    // Captures by reference, so it judges the values as they stand when it is called, after the
    // block below may have read them again or made the schema. A database that has tables but no
    // id fails the first test.
    auto check = [&]() -> std::optional<Failure> {
        if (application != kApplicationId)
            return Failure{"The file " + path + " is not a translation memory; it is left as it is.",
                           "it is not a translation memory (it is left as it is)"};
        if (version > kSchemaVersion) {
            const std::string cause = "it was written by a newer version of this program (its version " +
                                      std::to_string(version) + ", this program reads up to " +
                                      std::to_string(kSchemaVersion) + ")";
            // substr(3) drops the leading "it ", so that the sentence runs on from the path with
            // "was written by a newer version".
            return Failure{"The translation memory " + path + " " + cause.substr(3) + "; it is left as it is.", cause};
        }
        return std::nullopt;
    };
    if (application == 0 && version == 0 && tables == 0) {
        // A new file: the schema is made in one transaction, unless another
        // program made it meanwhile.
        if (!Execute(db, "BEGIN IMMEDIATE", rc))
            return Result<Memory>::Failed(Reason(db, rc, path, "made"));
        // Read again under the write lock, since another program can have made the schema between
        // the first read and BEGIN IMMEDIATE; CREATE TABLE would then fail on its tables. In that
        // case nothing is written here, COMMIT ends an empty transaction and check judges what the
        // other program wrote.
        if ((rc = readState(application, version, tables)) == SQLITE_OK && application == 0 && version == 0 &&
            tables == 0) {
            const std::string pragmas = "PRAGMA application_id=" + std::to_string(kApplicationId) +
                                        "; PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";";
            if (Execute(db, kSchema, rc) && Execute(db, pragmas.c_str(), rc))
                application = kApplicationId, version = kSchemaVersion;
        }
        if (rc != SQLITE_OK || !Execute(db, "COMMIT", rc)) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return Result<Memory>::Failed(Reason(db, rc, path, "made"));
        }
    }
    if (std::optional<Failure> refused = check())
        return Result<Memory>::Failed(*refused);

    // Comes after check, because switching to the write-ahead log writes to the file, and a
    // refused file must stay as it is.
    Statement wal(db, "PRAGMA journal_mode=WAL");
    rc = wal.prepared() ? wal.step() : wal.prepareError();
    if (rc != SQLITE_ROW)
        return Result<Memory>::Failed(Reason(db, rc, path, "opened"));
    if (wal.text(0) != "wal")
        return Result<Memory>::Failed({"The translation memory " + path +
                                           " could not be opened: its folder does not allow the write-ahead log.",
                                       "its folder does not allow the write-ahead log"});
    // Both settings last only as long as the connection, so each Open makes them. FULL syncs the
    // log at every commit; a negative cache_size counts KiB, so 65536 of them are 64 MiB.
    if (!Execute(db, "PRAGMA synchronous=FULL; PRAGMA cache_size=-65536", rc))
        return Result<Memory>::Failed(Reason(db, rc, path, "opened"));
    return memory;
}

Result<AddCounts> Memory::Add(std::string_view languageText, std::string_view origin, const std::vector<NewUnit> &units,
                              std::optional<std::int64_t> when)
{
    // One group goes in, so one count comes back and front() has an element to return.
    auto counts = AddGroups(origin, {{languageText, &units}}, when);
    if (!counts)
        return Result<AddCounts>::Failed(counts);
    return counts.value().front();
}

Result<std::vector<AddCounts>> Memory::AddAll(std::string_view origin, const std::vector<UnitsOfLanguage> &groups,
                                              std::optional<std::int64_t> when)
{
    std::vector<Group> borrowed;
    borrowed.reserve(groups.size());
    for (const UnitsOfLanguage &group : groups)
        borrowed.emplace_back(group.languageText, &group.units);
    return AddGroups(origin, borrowed, when);
}

Result<std::vector<AddCounts>> Memory::AddGroups(std::string_view origin, const std::vector<Group> &groups,
                                                 std::optional<std::int64_t> when)
{
    // All groups are checked before the transaction begins, so one without a language refuses the
    // whole add before a lock is taken.
    for (const Group &group : groups)
        if (LanguageOf(group.first).empty())
            return Result<std::vector<AddCounts>>::Failed(
                {"Units without a language can't be added to the translation memory.", "the units have no language"});
    const std::int64_t added = when ? *when : static_cast<std::int64_t>(std::time(nullptr));
    int rc = SQLITE_OK;
    // IMMEDIATE takes the write lock at once, so no other program can add the same unit between
    // the check for known units and the insert.
    if (!Execute(db_, "BEGIN IMMEDIATE", rc))
        return Result<std::vector<AddCounts>>::Failed(Reason(db_, rc, path_, "written"));

    std::vector<AddCounts> allCounts(groups.size());
    // The index entries of the units added, filed once all are known: into
    // recent_terms, which is merged into terms once it holds an eighth as
    // many (and more than a few files' worth), so that each of terms' pages
    // is written once for many files; straight into terms when that merge
    // would come with this add anyway (a large file), so that they are not
    // written twice.
    std::vector<std::pair<std::int64_t, std::int64_t>> postings;  // term, unit
    // Files the gathered postings and returns SQLITE_OK or the code of the call that failed. It
    // runs once, after the last group, because the choice of table and the sort both need the
    // whole set.
    auto File = [&]() -> int {
        Statement sizes(db_, "SELECT (SELECT entries FROM sizes WHERE name = 'recent_terms'),"
                             " (SELECT entries FROM sizes WHERE name = 'terms')");
        if (!sizes.prepared())
            return sizes.prepareError();
        int r = sizes.step();
        if (r != SQLITE_ROW)
            return r;
        const std::int64_t recent = sizes.integer(0);
        const std::int64_t main = sizes.integer(1);
        const std::int64_t total = recent + static_cast<std::int64_t>(postings.size());
        // Up to 1,600,000 entries in terms the floor decides (200,000 * 8); above that the eighth
        // does. With 4,000,000 in terms, 300,000 in recent_terms and 50,000 new ones, 350,000 * 8
        // is 2,800,000 and there is no merge; it comes once the total reaches 500,000.
        const bool merge = total >= kMergeFloor && total * 8 >= main;
        if (merge && recent > 0 &&
            !Execute(db_,
                     "INSERT OR IGNORE INTO terms(term, unit) SELECT term, unit FROM recent_terms ORDER BY term, unit;"
                     "DELETE FROM recent_terms;",
                     r))
            return r;
        // Filed in the index's order, so that each of its pages is visited
        // once rather than once per unit.
        std::sort(postings.begin(), postings.end());
        Statement file(db_, merge ? "INSERT OR IGNORE INTO terms(term, unit) VALUES(?1, ?2)"
                                  : "INSERT OR IGNORE INTO recent_terms(term, unit) VALUES(?1, ?2)");
        if (!file.prepared())
            return file.prepareError();
        for (const auto &[term, unit] : postings) {
            file.bind(1, term).bind(2, unit);
            r = file.step();
            file.reset();
            if (r != SQLITE_DONE)
                return r;
        }
        // One UPDATE sets both rows. Pairs that OR IGNORE skipped are counted too, so the numbers
        // can run above the true ones; they serve only to decide when to merge.
        Statement grow(db_, "UPDATE sizes SET entries = CASE name WHEN 'terms' THEN ?1 ELSE ?2 END");
        if (!grow.prepared())
            return grow.prepareError();
        grow.bind(1, merge ? main + total : main).bind(2, merge ? std::int64_t{0} : total);
        r = grow.step();
        return r == SQLITE_DONE ? SQLITE_OK : r;
    };
    // 0 means that there is no batch row yet. The first group makes it and the later ones share
    // it.
    std::int64_t batchId = 0;
    // Needed beside the index, because this add's postings are filed at the end and a lookup in
    // the tables can't find a unit inserted a moment ago. The pointers lead into the caller's
    // vectors, which must not change during the call.
    std::unordered_multimap<std::int64_t, const NewUnit *> fromThisFile;  // by key
    std::size_t allUnits = 0;
    for (const Group &group : groups)
        allUnits += group.second->size();
    fromThisFile.reserve(allUnits);
    // Adds one group's units and returns SQLITE_OK or the first failing code, on which everything
    // is rolled back. Its statements are finalised when it returns, so none is still open at
    // COMMIT.
    auto work = [&](const std::string &language, const std::vector<NewUnit> &units, AddCounts &counts) -> int {
        // The language's row, made where missing.
        auto idOf = [&](const char *find, const char *make, std::string_view key, std::string_view name,
                        std::int64_t &id) {
            Statement f(db_, find);
            if (!f.prepared())
                return f.prepareError();
            f.bind(1, key);
            int r = f.step();
            if (r == SQLITE_ROW) {
                id = f.integer(0);
                return SQLITE_OK;
            }
            if (r != SQLITE_DONE)
                return r;
            Statement m(db_, make);
            if (!m.prepared())
                return m.prepareError();
            // The name is written only when the row is made, so the first spelling met is the one
            // Languages reports.
            m.bind(1, key).bind(2, name);
            if ((r = m.step()) != SQLITE_DONE)
                return r;
            id = sqlite3_last_insert_rowid(db_);
            return SQLITE_OK;
        };
        std::int64_t languageId = 0;
        int r = idOf("SELECT id FROM languages WHERE fold=?1", "INSERT INTO languages(fold, name) VALUES(?1, ?2)",
                     Lower(language), language, languageId);
        if (r != SQLITE_OK)
            return r;
        if (batchId == 0) {
            Statement batch(db_, "INSERT INTO batches(origin, added) VALUES(?1, ?2)");
            if (!batch.prepared())
                return batch.prepareError();
            batch.bind(1, origin).bind(2, added);
            if ((r = batch.step()) != SQLITE_DONE)
                return r;
            batchId = sqlite3_last_insert_rowid(db_);
        }

        // A unit's key is filed as a term like its words, so a known unit is found without an
        // index on the texts themselves. The language test drops units of other languages whose
        // term happens to be equal.
        Statement find(db_, "SELECT english, translation FROM units WHERE language=?2 AND id IN"
                            " (SELECT unit FROM terms WHERE term=?1 UNION ALL SELECT unit FROM recent_terms WHERE term=?1)");
        Statement insert(db_, "INSERT INTO units(language, batch, english, translation) VALUES(?1, ?2, ?3, ?4)");
        for (Statement *s : {&find, &insert})
            if (!s->prepared())
                return s->prepareError();
        for (const NewUnit &u : units) {
            const std::int64_t key = UnitKey(languageId, u.english, u.translation);
            bool known = false;
            for (auto [it, end] = fromThisFile.equal_range(key); it != end && !known; ++it)
                known = it->second->english == u.english && it->second->translation == u.translation;
            find.bind(1, key).bind(2, languageId);
            // Skipped for a unit that came up earlier in this add. r then still holds an older
            // value, which is why the check after the loop reads it only for units not known.
            while (!known && (r = find.step()) == SQLITE_ROW)
                known = find.text(0) == u.english && find.text(1) == u.translation;
            find.reset();
            if (!known && r != SQLITE_DONE)
                return r;
            if (known) {
                ++counts.known;
                continue;
            }
            fromThisFile.emplace(key, &u);
            insert.bind(1, languageId).bind(2, batchId).bind(3, u.english).bind(4, u.translation);
            r = insert.step();
            insert.reset();
            if (r != SQLITE_DONE)
                return r;
            // Read before any other insert on this connection, which would replace it.
            const std::int64_t unit = sqlite3_last_insert_rowid(db_);
            // Suggest applies the same functions to the asked text. A change to the terms on one
            // side only would leave units stored but not found.
            const Normalised n = Normalise(u.english);
            postings.emplace_back(key, unit);
            postings.emplace_back(ShapeTerm(languageId, ShapeHash(n.shape)), unit);
            // A text too long to match fuzzily is found by its shape alone.
            if (n.shape.size() <= kLongestFuzzy)
                if (const auto loose = LooseShapeHash(n.shape))
                    postings.emplace_back(LooseTerm(languageId, *loose), unit);
            for (const std::string &word : Words(n.shape))
                postings.emplace_back(WordTerm(languageId, word), unit);
            ++counts.added;
        }
        Statement count(db_, "UPDATE languages SET units = units + ?1 WHERE id = ?2");
        if (!count.prepared())
            return count.prepareError();
        count.bind(1, static_cast<std::int64_t>(counts.added)).bind(2, languageId);
        if ((r = count.step()) != SQLITE_DONE)
            return r;
        return SQLITE_OK;
    };
    auto workAll = [&]() -> int {
        std::size_t addedInAll = 0;
        for (std::size_t g = 0; g < groups.size(); ++g) {
            if (int r = work(LanguageOf(groups[g].first), *groups[g].second, allCounts[g]); r != SQLITE_OK)
                return r;
            addedInAll += allCounts[g].added;
        }
        if (int r = File(); r != SQLITE_OK)
            return r;
        // The batch row is made before it is known whether any unit is new. Without this step,
        // adding the same file twice would leave a batch that no unit belongs to.
        if (addedInAll == 0 && batchId != 0) {
            Statement unused(db_, "DELETE FROM batches WHERE id=?1");
            if (!unused.prepared())
                return unused.prepareError();
            unused.bind(1, batchId);
            if (int r = unused.step(); r != SQLITE_DONE)
                return r;
        }
        return SQLITE_OK;
    };
    rc = workAll();
    if (rc == SQLITE_OK && Execute(db_, "COMMIT", rc))
        return allCounts;
    // Asked for before the rollback, which would replace the connection's error message.
    Failure reason = Reason(db_, rc, path_, "written");
    // After some errors, a full disk among them, SQLite may have rolled back by itself; autocommit
    // is then on again and there is no transaction left to end.
    if (!sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return Result<std::vector<AddCounts>>::Failed(std::move(reason));
}

Result<std::vector<Suggestion>> Memory::Suggest(std::string_view english, std::string_view languageText,
                                                std::size_t limit)
{
    using Out = Result<std::vector<Suggestion>>;
    std::vector<Suggestion> found;
    if (limit == 0)
        return found;
    const std::string language = Lower(LanguageOf(languageText));
    int rc = SQLITE_OK;
    // One read transaction: the units seen belong to one state of the database.
    if (!Execute(db_, "BEGIN", rc))
        return Out::Failed(Reason(db_, rc, path_, "read"));
    // Gathers candidates by shape, by loose shape and by shared words, then has consider compare
    // them. A language that is not stored is no error: found just stays empty.
    auto work = [&]() -> int {
        Statement lang(db_, "SELECT id FROM languages WHERE fold=?1");
        if (!lang.prepared())
            return lang.prepareError();
        lang.bind(1, language);
        int r = lang.step();
        if (r == SQLITE_DONE)
            return SQLITE_OK;
        if (r != SQLITE_ROW)
            return r;
        const std::int64_t languageId = lang.integer(0);

        const Normalised asked = Normalise(english);
        // LIMIT covers the two halves together, so ?2 bounds the units read whichever table holds
        // them.
        Statement postings(db_, "SELECT unit FROM terms WHERE term=?1 UNION ALL"
                                " SELECT unit FROM recent_terms WHERE term=?1 LIMIT ?2");
        Statement unit(db_, "SELECT english, translation, origin, added FROM units"
                            " JOIN batches ON batches.id = units.batch WHERE units.id=?1");
        if (!postings.prepared() || !unit.prepared())
            return postings.prepared() ? unit.prepareError() : postings.prepareError();

        // The candidates, with the number of the text's words each shares;
        // those of the same shape, or nearly, first.
        std::vector<std::int64_t> sameShape;
        postings.bind(1, ShapeTerm(languageId, ShapeHash(asked.shape))).bind(2, std::int64_t{kMostSameShape});
        while ((r = postings.step()) == SQLITE_ROW)
            sameShape.push_back(postings.integer(0));
        postings.reset();
        if (r != SQLITE_DONE)
            return r;
        // Then those that differ only in case, spaces and punctuation.
        if (const auto loose = asked.shape.size() <= kLongestFuzzy ? LooseShapeHash(asked.shape) : std::nullopt) {
            postings.bind(1, LooseTerm(languageId, *loose)).bind(2, std::int64_t{kMostSameShape});
            while ((r = postings.step()) == SQLITE_ROW)
                sameShape.push_back(postings.integer(0));
            postings.reset();
            if (r != SQLITE_DONE)
                return r;
        }
        std::vector<std::pair<std::int64_t, int>> ranked;
        // For a longer text ranked stays empty, and only units of the same shape are compared.
        if (asked.shape.size() <= kLongestFuzzy) {
            std::unordered_map<std::int64_t, int> shared;
            std::vector<std::int64_t> common;  // the first postings of the least common word too common to use
            std::size_t commonCount = 0;
            for (const std::string &word : Words(asked.shape)) {
                std::vector<std::int64_t> units;
                // Asks for one row more than the limit: 5001 rows show that a word is too common,
                // while 5000 are still used, and the rest of a common word's postings is never
                // read.
                postings.bind(1, WordTerm(languageId, word)).bind(2, std::int64_t{kCommonWord + 1});
                while ((r = postings.step()) == SQLITE_ROW)
                    units.push_back(postings.integer(0));
                postings.reset();
                if (r != SQLITE_DONE)
                    return r;
                if (units.size() > static_cast<std::size_t>(kCommonWord)) {
                    if (common.empty() || units.size() < commonCount)
                        common = std::move(units), commonCount = common.size();
                    continue;
                }
                // With "open" filed under units 3 and 8 and "file" under 8 alone, unit 8 gets 2
                // and unit 3 gets 1.
                for (const std::int64_t u : units)
                    ++shared[u];
            }
            // A common word is used only when no rarer word brought a unit. Its units all count 1,
            // so the newest of them are kept.
            if (shared.empty())
                for (const std::int64_t u : common)
                    ++shared[u];
            ranked.assign(shared.begin(), shared.end());
            // The most shared words first, the newest unit among equals.
            const std::size_t keep = std::min(ranked.size(), kMostCandidates);
            std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(keep), ranked.end(),
                              [](const auto &a, const auto &b) {
                                  return a.second != b.second ? a.second > b.second : a.first > b.first;
                              });
            ranked.resize(keep);
        }

        // A unit can turn up by its shape, its loose shape and its words; it is compared the first
        // time only.
        std::unordered_set<std::int64_t> seen;
        auto consider = [&](std::int64_t id) {
            if (!seen.insert(id).second)
                return SQLITE_OK;
            unit.bind(1, id);
            int s = unit.step();
            if (s == SQLITE_ROW) {
                std::string carried;
                // Without a percent the unit is passed over. The texts are copied into found
                // because the reset below ends the views.
                if (const std::optional<int> percent = Percent(unit.text(0), unit.text(1), english, &carried))
                    found.push_back({*percent, std::move(carried), std::string(unit.text(0)),
                                     std::string(unit.text(2)), unit.integer(3)});
                s = SQLITE_OK;
            } else if (s == SQLITE_DONE) {
                s = SQLITE_OK;
            }
            unit.reset();
            return s;
        };
        // These go first, so that on a tie in both percent and date the stable sort below keeps
        // them ahead of the units found by words.
        for (const std::int64_t id : sameShape)
            if ((r = consider(id)) != SQLITE_OK)
                return r;
        for (const auto &[id, words] : ranked)
            if ((r = consider(id)) != SQLITE_OK)
                return r;
        return SQLITE_OK;
    };
    rc = work();
    // Runs after a failure too: a transaction left open would make the next BEGIN on this
    // connection fail.
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return Out::Failed(Reason(db_, rc, path_, "read"));

    // Best first; one suggestion per translation offered.
    std::stable_sort(found.begin(), found.end(), [](const Suggestion &a, const Suggestion &b) {
        return a.percent != b.percent ? a.percent > b.percent : a.added > b.added;
    });
    std::vector<Suggestion> best;
    std::unordered_set<std::string> offered;
    // Works on the sorted list, so the copy kept of each translation is its best: from 100
    // "Ouvrir", 95 "Ouvrir" and 90 "Ouverture", a limit of 2 gives the first and the third.
    for (Suggestion &s : found) {
        if (best.size() == limit)
            break;
        if (offered.insert(s.translation).second)
            best.push_back(std::move(s));
    }
    return best;
}

Result<std::vector<LanguageUnits>> Memory::Languages()
{
    // Leaves out a language whose row was made by an add that brought no units.
    Statement s(db_, "SELECT name, units FROM languages WHERE units > 0 ORDER BY name");
    if (!s.prepared())
        return Result<std::vector<LanguageUnits>>::Failed(Reason(db_, s.prepareError(), path_, "read"));
    std::vector<LanguageUnits> languages;
    int rc;
    while ((rc = s.step()) == SQLITE_ROW)
        languages.push_back({std::string(s.text(0)), s.integer(1)});
    if (rc != SQLITE_DONE)
        return Result<std::vector<LanguageUnits>>::Failed(Reason(db_, rc, path_, "read"));
    return languages;
}

Result<std::size_t> Memory::ForEachUnit(std::string_view languageText, const std::function<bool(const StoredUnit &)> &each)
{
    // For a language that is not stored the inner SELECT gives NULL, which equals nothing, so
    // there are no rows and the result is 0.
    Statement s(db_, "SELECT english, translation, origin, added FROM units"
                     " JOIN batches ON batches.id = units.batch"
                     " WHERE units.language = (SELECT id FROM languages WHERE fold=?1) ORDER BY units.id");
    if (!s.prepared())
        return Result<std::size_t>::Failed(Reason(db_, s.prepareError(), path_, "read"));
    const std::string language = Lower(LanguageOf(languageText));
    s.bind(1, language);
    std::size_t given = 0;
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) {
        // Counted before the call, so the unit at which each returns false is included. The
        // statement stays open while each runs, so the units come from one state of the database.
        ++given;
        if (!each({std::string(s.text(0)), std::string(s.text(1)), std::string(s.text(2)), s.integer(3)}))
            return given;
    }
    if (rc != SQLITE_DONE)
        return Result<std::size_t>::Failed(Reason(db_, rc, path_, "read"));
    return given;
}

}  // namespace halvorn::memory
