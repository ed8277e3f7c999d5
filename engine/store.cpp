#include "engine/store.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <ctime>
#include <limits>
#include <system_error>
#include <utility>

#include <spdlog/spdlog.h>

#include "engine/app.hpp"

namespace engine {

namespace {

// How long a write waits for another connection (a second game instance) to release the file.
constexpr int kBusyTimeoutMs = 500;

constexpr const char* kCreateTable =
    "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, ival INTEGER, sval TEXT,"
    " CHECK ((ival IS NULL) <> (sval IS NULL))) WITHOUT ROWID";
constexpr const char* kSelect = "SELECT ival, sval FROM kv WHERE key = ?1";
constexpr const char* kUpsert =
    "INSERT INTO kv(key, ival, sval) VALUES(?1, ?2, ?3)"
    " ON CONFLICT(key) DO UPDATE SET ival = excluded.ival, sval = excluded.sval";
constexpr const char* kRemove = "DELETE FROM kv WHERE key = ?1";
constexpr const char* kList = "SELECT key, ival, sval FROM kv ORDER BY key";
constexpr const char* kClear = "DELETE FROM kv";
// A committed transaction that leaves the table as it was; it fails when the file cannot take
// writes. The key starts with a control character, which no game key has.
constexpr const char* kProbeWrite =
    "BEGIN IMMEDIATE;"
    " INSERT INTO kv(key, ival) VALUES(char(1) || 'probe', 0) ON CONFLICT(key) DO NOTHING;"
    " DELETE FROM kv WHERE key = char(1) || 'probe';"
    " COMMIT";

// The columns a store's table has, in order: name, declared type, primary key position.
struct Column {
    const char* name;
    const char* type;
    int pk;
};
constexpr Column kColumns[] = {{"key", "TEXT", 1}, {"ival", "INTEGER", 0}, {"sval", "TEXT", 0}};

// Whether an SQLite result code says the file's content is not a database we can read (as
// opposed to the file being busy, missing or not accessible).
bool isUnreadable(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// A text column of the current row, embedded NULs included.
std::string columnText(sqlite3_stmt* stmt, int column) {
    const auto* p = sqlite3_column_text(stmt, column);
    if (!p) return {};
    return std::string(reinterpret_cast<const char*>(p),
                       static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
}

// A one-off statement, finalized when it goes out of scope.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql) {
        code_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // The prepare result until the first step, then the last step's result.
    int code() const { return code_; }
    // Steps once; true when a row is available.
    bool step() {
        if (code_ != SQLITE_OK && code_ != SQLITE_ROW && code_ != SQLITE_DONE) return false;
        code_ = sqlite3_step(stmt_);
        return code_ == SQLITE_ROW;
    }
    bool failed() const {
        return code_ != SQLITE_OK && code_ != SQLITE_ROW && code_ != SQLITE_DONE;
    }
    std::string text(int column) const { return columnText(stmt_, column); }
    int integer(int column) const { return sqlite3_column_int(stmt_, column); }

  private:
    sqlite3_stmt* stmt_ = nullptr;
    int code_ = SQLITE_OK;
};

// Resets a kept statement and drops its bindings when a call is done with it.
class ResetGuard {
  public:
    explicit ResetGuard(sqlite3_stmt* stmt) : stmt_(stmt) {}
    ~ResetGuard() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    ResetGuard(const ResetGuard&) = delete;
    ResetGuard& operator=(const ResetGuard&) = delete;

  private:
    sqlite3_stmt* stmt_;
};

// Binds text without copying; the caller keeps it alive until the statement is reset. An empty
// view may carry a null pointer, which SQLite would take as NULL, so it is bound as "".
int bindText(sqlite3_stmt* stmt, int index, std::string_view text) {
    const char* data = text.data() ? text.data() : "";
    return sqlite3_bind_text(stmt, index, data, static_cast<int>(text.size()), SQLITE_STATIC);
}

// The value in a row whose columns `first` and `first + 1` are ival and sval; nothing for an
// integer that does not fit 32 bits (only a hand-edited file has one).
std::optional<StoreValue> rowValue(sqlite3_stmt* stmt, int first) {
    if (sqlite3_column_type(stmt, first) != SQLITE_NULL) {
        const sqlite3_int64 v = sqlite3_column_int64(stmt, first);
        if (v < std::numeric_limits<std::int32_t>::min() ||
            v > std::numeric_limits<std::int32_t>::max()) {
            return std::nullopt;
        }
        return StoreValue(static_cast<std::int32_t>(v));
    }
    if (sqlite3_column_type(stmt, first + 1) != SQLITE_NULL) {
        return StoreValue(columnText(stmt, first + 1));
    }
    return std::nullopt;
}

// Renames `from` to `to` when `from` exists; false (with `error` set) when that fails.
bool renameIfPresent(const std::filesystem::path& from, const std::filesystem::path& to,
                     std::error_code& error) {
    if (!std::filesystem::exists(from, error)) return !error;
    std::filesystem::rename(from, to, error);
    return !error;
}

// Moves a store file and its -wal/-shm companions to "<name>.corrupt-<unix time>" (with a
// counter when that is taken). Returns the new main file name, or nothing when a rename failed.
std::optional<std::filesystem::path> moveAside(const std::filesystem::path& file,
                                               std::string& error) {
    const std::string base = file.string() + ".corrupt-" + std::to_string(std::time(nullptr));
    std::string target = base;
    std::error_code ec;
    for (int n = 1;
         std::filesystem::exists(target, ec) || std::filesystem::exists(target + "-wal", ec) ||
         std::filesystem::exists(target + "-shm", ec);
         ++n) {
        target = base + "-" + std::to_string(n);
    }
    const std::string name = file.string();
    for (const char* suffix : {"", "-wal", "-shm"}) {
        if (!renameIfPresent(name + suffix, target + suffix, ec)) {
            error = "could not rename " + name + suffix + ": " + ec.message();
            return std::nullopt;
        }
    }
    return std::filesystem::path(target);
}

}  // namespace

Store::Store(const std::filesystem::path& file) : file_(file) {
    open();
}

Store::~Store() {
    closeDb();
}

void Store::closeDb() {
    cache_.clear();
    for (sqlite3_stmt** stmt : {&select_, &upsert_, &remove_, &list_, &clear_}) {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
    }
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

Store::OpenResult Store::tryOpen(const std::string& name, std::string& reason) {
    cache_.clear();  // a file opened (or restored) now is read afresh
    const auto fail = [&](int code, std::string what) {
        reason = std::move(what);
        if (db_) {
            reason += ": ";
            reason += sqlite3_errmsg(db_);
        }
        closeDb();
        return isUnreadable(code) ? OpenResult::Unreadable : OpenResult::Failed;
    };

    int code =
        sqlite3_open_v2(name.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (code != SQLITE_OK) return fail(code, "open failed");
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    // Closing normally folds the write-ahead log into the file; a file that fails the checks
    // below must be closed without that, so it is moved aside exactly as it was found.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

    {
        // The first statement that reads the file: a file that is not SQLite fails here. The
        // full check also finds keys out of order, which the quick one passes although a
        // lookup then misses stored values and a write adds a second row for the same key.
        Statement check(db_, "PRAGMA integrity_check(1)");
        const bool row = check.step();
        if (check.failed()) return fail(check.code(), "cannot read it");
        std::string result = row ? check.text(0) : std::string();
        if (result != "ok") {
            std::replace(result.begin(), result.end(), '\n', ' ');
            reason = "integrity check: " + result;
            closeDb();
            return OpenResult::Unreadable;
        }
    }

    {
        Statement info(db_, "PRAGMA table_info(kv)");
        std::size_t count = 0;
        bool matches = true;
        while (info.step()) {
            if (count < std::size(kColumns)) {
                const Column& want = kColumns[count];
                matches = matches && info.text(1) == want.name && info.text(2) == want.type &&
                          info.integer(5) == want.pk;
            }
            ++count;
        }
        if (info.failed()) return fail(info.code(), "cannot read the table layout");
        if (count == 0) {
            // No kv table: a new file gets one; a database holding other tables is not ours.
            Statement tables(db_, "SELECT count(*) FROM sqlite_master WHERE type = 'table'");
            tables.step();
            if (tables.failed()) return fail(tables.code(), "cannot read the schema");
            if (tables.integer(0) != 0) {
                reason = "no kv table";
                closeDb();
                return OpenResult::Unreadable;
            }
            code = sqlite3_exec(db_, kCreateTable, nullptr, nullptr, nullptr);
            if (code != SQLITE_OK) return fail(code, "cannot create the table");
        } else if (!matches || count != std::size(kColumns)) {
            reason = "the kv table has the wrong columns";
            closeDb();
            return OpenResult::Unreadable;
        }
    }

    // A file SQLite can only read (file permissions, a read-only folder, a header that asks
    // for a newer writer) would take every later write and drop it, so the store proves now
    // that it can commit.
    if (name != ":memory:" && sqlite3_db_readonly(db_, "main") == 1) {
        reason = "the file can only be read";
        closeDb();
        return OpenResult::Failed;
    }

    // Only a file that passed the checks above is written to, so a file moved aside keeps the
    // exact bytes it had.
    {
        Statement wal(db_, "PRAGMA journal_mode=WAL");
        const bool row = wal.step();
        if (wal.failed()) return fail(wal.code(), "cannot set the journal mode");
        const std::string mode = row ? wal.text(0) : std::string();
        if (mode != "wal" && name != ":memory:") {
            spdlog::warn("store file {}: journal mode is '{}', not WAL", name, mode);
        }
    }
    code = sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) return fail(code, "cannot set synchronous mode");

    const std::pair<sqlite3_stmt**, const char*> statements[] = {
        {&select_, kSelect}, {&upsert_, kUpsert}, {&remove_, kRemove},
        {&list_, kList},     {&clear_, kClear},
    };
    for (const auto& [stmt, sql] : statements) {
        code = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr);
        if (code != SQLITE_OK) return fail(code, "cannot prepare statements");
    }
    if (name != ":memory:") {
        code = sqlite3_exec(db_, kProbeWrite, nullptr, nullptr, nullptr);
        if (code != SQLITE_OK) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return fail(code, "a test write failed");
        }
    }
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    return OpenResult::Ok;
}

void Store::open() {
    const std::string name = file_.string();
    std::error_code ec;
    if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ec);
    if (ec) {
        spdlog::error("store file {}: cannot create its folder ({})", name, ec.message());
    }

    // Companion files that the checking connection creates are its own, not the player's.
    const std::string companions[] = {name + "-wal", name + "-shm"};
    bool existed[std::size(companions)];
    for (std::size_t i = 0; i < std::size(companions); ++i) {
        existed[i] = std::filesystem::exists(companions[i], ec);
    }

    std::string reason;
    OpenResult result = tryOpen(name, reason);
    if (result == OpenResult::Ok) return;

    if (result == OpenResult::Unreadable) {
        for (std::size_t i = 0; i < std::size(companions); ++i) {
            if (!existed[i]) std::filesystem::remove(companions[i], ec);
        }
        std::string moveError;
        if (const auto aside = moveAside(file_, moveError)) {
            spdlog::error("store file {} is unreadable ({}); moved aside to {}", name, reason,
                          aside->string());
            if (restoreLastGood()) return;
            spdlog::error("store file {}: starting a fresh store", name);
            result = tryOpen(name, reason);
            if (result == OpenResult::Ok) return;
        } else {
            reason += "; " + moveError;
        }
    }

    // The file is left exactly as it is; the game still runs, but nothing is kept this session.
    spdlog::error(
        "store file {} cannot be used ({}); left untouched, keeping values in memory "
        "until the game quits",
        name, reason);
    persistent_ = false;
    problem_ = "store file " + name + " cannot be used (" + reason + ")";
    std::string memoryReason;
    if (tryOpen(":memory:", memoryReason) != OpenResult::Ok) {
        spdlog::error("store {}: in-memory fallback failed too ({})", name, memoryReason);
    }
}

const Store::Entry* Store::lookup(std::string_view key) const {
    if (auto it = cache_.find(key); it != cache_.end()) return &it->second;
    if (!select_) return nullptr;
    ResetGuard reset(select_);
    bindText(select_, 1, key);
    const int code = sqlite3_step(select_);
    Entry entry;
    if (code == SQLITE_ROW) {
        entry.row = true;
        entry.value = rowValue(select_, 0);
    } else if (code != SQLITE_DONE) {
        // Not kept: the next read asks the file again.
        spdlog::error("store {}: cannot read key '{}' ({})", file_.string(), key,
                      sqlite3_errmsg(db_));
        return nullptr;
    }
    return &cache_.insert_or_assign(std::string(key), std::move(entry)).first->second;
}

std::optional<StoreValue> Store::read(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const Entry* entry = lookup(key);
    return entry ? entry->value : std::nullopt;
}

void Store::write(std::string_view key, const StoreValue& value) {
    std::lock_guard lock(mutex_);
    if (!upsert_) return;
    ResetGuard reset(upsert_);
    bindText(upsert_, 1, key);
    if (const auto* i = std::get_if<std::int32_t>(&value)) {
        sqlite3_bind_int(upsert_, 2, *i);
        sqlite3_bind_null(upsert_, 3);
    } else {
        sqlite3_bind_null(upsert_, 2);
        bindText(upsert_, 3, std::get<std::string>(value));
    }
    if (sqlite3_step(upsert_) != SQLITE_DONE) {
        spdlog::error("store {}: cannot write key '{}' ({})", file_.string(), key,
                      sqlite3_errmsg(db_));
        // The file keeps what it had; the next read asks it.
        if (auto it = cache_.find(key); it != cache_.end()) cache_.erase(it);
        return;
    }
    cache_.insert_or_assign(std::string(key), Entry{true, value});
}

std::int32_t Store::getInt(std::string_view key, std::int32_t fallback) const {
    const auto value = read(key);
    const auto* i = value ? std::get_if<std::int32_t>(&*value) : nullptr;
    return i ? *i : fallback;
}

std::string Store::getString(std::string_view key, std::string_view fallback) const {
    auto value = read(key);
    auto* s = value ? std::get_if<std::string>(&*value) : nullptr;
    return s ? std::move(*s) : std::string(fallback);
}

void Store::setInt(std::string_view key, std::int32_t value) {
    write(key, value);
}

void Store::setString(std::string_view key, std::string_view value) {
    write(key, std::string(value));
}

bool Store::hasKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const Entry* entry = lookup(key);
    return entry && entry->row;
}

void Store::deleteKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    if (!remove_) return;
    ResetGuard reset(remove_);
    bindText(remove_, 1, key);
    if (sqlite3_step(remove_) != SQLITE_DONE) {
        spdlog::error("store {}: cannot delete key '{}' ({})", file_.string(), key,
                      sqlite3_errmsg(db_));
        if (auto it = cache_.find(key); it != cache_.end()) cache_.erase(it);
        return;
    }
    cache_.insert_or_assign(std::string(key), Entry{});
}

bool Store::save() {
    std::lock_guard lock(mutex_);
    if (!db_) return false;
    const int code =
        sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    if (code != SQLITE_OK) {
        spdlog::error("store {}: cannot write the journal into the file ({})", file_.string(),
                      sqlite3_errmsg(db_));
        return false;
    }
    return true;
}

void Store::deleteAll() {
    std::lock_guard lock(mutex_);
    if (!clear_) return;
    ResetGuard reset(clear_);
    // Whatever the outcome, the next reads ask the file.
    cache_.clear();
    if (sqlite3_step(clear_) != SQLITE_DONE) {
        spdlog::error("store {}: cannot delete all keys ({})", file_.string(), sqlite3_errmsg(db_));
    }
}

std::map<std::string, StoreValue> Store::all() const {
    std::lock_guard lock(mutex_);
    std::map<std::string, StoreValue> result;
    if (!list_) return result;
    ResetGuard reset(list_);
    int code;
    while ((code = sqlite3_step(list_)) == SQLITE_ROW) {
        if (auto value = rowValue(list_, 1)) {
            result.emplace_hint(result.end(), columnText(list_, 0), std::move(*value));
        }
    }
    if (code != SQLITE_DONE) {
        spdlog::error("store {}: cannot list keys ({})", file_.string(), sqlite3_errmsg(db_));
    }
    return result;
}

std::filesystem::path Store::lastGoodFile() const {
    return std::filesystem::path(file_.string() + ".last-good");
}

bool Store::restoreLastGood() {
    const std::filesystem::path copy = lastGoodFile();
    std::error_code ec;
    if (!std::filesystem::exists(copy, ec)) return false;
    const std::string name = file_.string();
    if (!std::filesystem::copy_file(copy, file_, std::filesystem::copy_options::overwrite_existing,
                                    ec)) {
        spdlog::error("store file {}: cannot restore the last good copy {} ({})", name,
                      copy.string(), ec.message());
        return false;
    }
    std::string reason;
    if (tryOpen(name, reason) == OpenResult::Ok) {
        spdlog::warn("store file {}: restored the last good copy {}", name, copy.string());
        return true;
    }
    spdlog::error("store file {}: the last good copy {} is unusable too ({})", name, copy.string(),
                  reason);
    std::filesystem::remove(file_, ec);
    for (const char* suffix : {"-wal", "-shm"}) std::filesystem::remove(name + suffix, ec);
    return false;
}

bool Store::keepLastGood() {
    std::lock_guard lock(mutex_);
    if (!db_ || !persistent_) return false;
    const std::filesystem::path target = lastGoodFile();
    const std::string partial = target.string() + ".partial";
    std::error_code ec;
    std::filesystem::remove(partial, ec);
    sqlite3* copy = nullptr;
    int code = sqlite3_open_v2(partial.c_str(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                               nullptr);
    if (code == SQLITE_OK) {
        if (sqlite3_backup* b = sqlite3_backup_init(copy, "main", db_, "main")) {
            sqlite3_backup_step(b, -1);
            code = sqlite3_backup_finish(b);
        } else {
            code = sqlite3_errcode(copy);
        }
    }
    const std::string error = copy ? sqlite3_errmsg(copy) : "out of memory";
    sqlite3_close_v2(copy);
    if (code == SQLITE_OK) std::filesystem::rename(partial, target, ec);
    if (code != SQLITE_OK || ec) {
        spdlog::error("store {}: cannot keep a last good copy in {} ({})", file_.string(),
                      target.string(), code != SQLITE_OK ? error : ec.message());
        std::filesystem::remove(partial, ec);
        return false;
    }
    return true;
}

std::unique_ptr<Store>& Prefs::instance() {
    static std::unique_ptr<Store> store;
    return store;
}

void Prefs::open(const std::filesystem::path& folder) {
    auto& store = instance();
    store.reset();  // Close the old file before the new one opens (it may be the same file).
    store = std::make_unique<Store>(folder / "prefs.sqlite");
}

void Prefs::close() {
    instance().reset();
}

void Prefs::keepLastGood() {
    if (instance()) instance()->keepLastGood();
}

bool Prefs::isOpen() {
    return instance() != nullptr;
}

Store& Prefs::store() {
    if (!instance()) open(Application::persistentDataPath());
    return *instance();
}

}  // namespace engine
