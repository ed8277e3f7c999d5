// The device key-value store: 32-bit signed integers and strings under string keys, kept in an
// SQLite file in the persistent data folder. Every set is one committed write, so a killed
// process loses no completed write and never leaves an unreadable store. Values read are kept
// in memory, and every change goes through to the file and to that copy, so the game can read
// its progress every frame; a store assumes it is the only writer of its file while it is open
// (a game holds its data folder alone).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

// One stored value: an integer or a string.
using StoreValue = std::variant<std::int32_t, std::string>;

class Store {
  public:
    // Opens (or creates) the store file. A file that is not a readable store is moved aside to
    // "<name>.corrupt-<unix time>" (so nothing is thrown away) with an error log line, and a
    // fresh store is started in its place.
    explicit Store(const std::filesystem::path& file);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // The integer under `key`, or `fallback` when the key is absent or holds a string.
    std::int32_t getInt(std::string_view key, std::int32_t fallback = 0) const;
    // The string under `key`, or `fallback` when the key is absent or holds an integer.
    std::string getString(std::string_view key, std::string_view fallback = {}) const;
    // Stores an integer under `key`, replacing any value it held. A failed write is logged.
    void setInt(std::string_view key, std::int32_t value);
    // Stores a string under `key`, replacing any value it held. A failed write is logged.
    void setString(std::string_view key, std::string_view value);
    // Whether `key` holds a value of either type.
    bool hasKey(std::string_view key) const;
    // Removes `key`; nothing happens when it is absent.
    void deleteKey(std::string_view key);
    // Removes every key.
    void deleteAll();
    // Every key with its value, sorted by key.
    std::map<std::string, StoreValue> all() const;
    // Moves every committed write from the journal into the store file itself, so it
    // survives a power loss too (each write already survives the process). Returns false,
    // with a log line, when that fails.
    bool save();

    // Copies the committed store to lastGoodFile() with SQLite's online backup, replacing the
    // earlier copy only once the new one is complete. Opening a file that turns out to be
    // unreadable restores this copy. False (with an error log line) when it failed.
    bool keepLastGood();
    // "<store file>.last-good".
    std::filesystem::path lastGoodFile() const;

    // The store file this store was opened on.
    const std::filesystem::path& file() const { return file_; }
    // Whether values are kept in the file; false when it could not be opened for writing and
    // the store runs in memory for this session.
    bool persistent() const { return persistent_; }
    // Why the store runs in memory (empty while it is persistent).
    const std::string& problem() const { return problem_; }

  private:
    // How an attempt to open the file ended.
    enum class OpenResult { Ok, Unreadable, Failed };

    void open();
    OpenResult tryOpen(const std::string& name, std::string& reason);
    // Puts the last good copy in place of the (moved aside) store file and opens it.
    bool restoreLastGood();
    void closeDb();
    // What the file holds under a key: whether it has a row and the value read from it (none
    // for an integer outside 32 bits).
    struct Entry {
        bool row = false;
        std::optional<StoreValue> value;
    };
    // The entry of `key`, from the copy in memory or else read from the file (and kept when the
    // read succeeded). Called with the mutex held.
    const Entry* lookup(std::string_view key) const;
    std::optional<StoreValue> read(std::string_view key) const;
    void write(std::string_view key, const StoreValue& value);

    std::filesystem::path file_;
    bool persistent_ = true;
    std::string problem_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* remove_ = nullptr;
    sqlite3_stmt* list_ = nullptr;
    sqlite3_stmt* clear_ = nullptr;
    // Keys read or written since the file was opened, with what the file holds under them.
    mutable std::map<std::string, Entry, std::less<>> cache_;
    // Guards the connection and its statements, which are shared by every call.
    mutable std::mutex mutex_;
};

// The process-wide store the game's progress accessors use. `Prefs::open` is called by the
// application at start (and by tests with a folder of their own).
class Prefs {
  public:
    // Opens "prefs.sqlite" in `folder` (created when missing), replacing any open store.
    static void open(const std::filesystem::path& folder);
    // Closes the open store, if any.
    static void close();
    // Keeps a last good copy of the open store (see Store::keepLastGood); nothing when the
    // store runs in memory.
    static void keepLastGood();
    // Whether a store is open.
    static bool isOpen();
    // The open store; opens one in the persistent data folder first when none is open.
    static Store& store();

    // Shorthands for the same calls on store().
    static std::int32_t getInt(std::string_view key, std::int32_t fallback = 0) {
        return store().getInt(key, fallback);
    }
    static std::string getString(std::string_view key, std::string_view fallback = {}) {
        return store().getString(key, fallback);
    }
    static void setInt(std::string_view key, std::int32_t v) { store().setInt(key, v); }
    static void setString(std::string_view key, std::string_view v) { store().setString(key, v); }
    static bool hasKey(std::string_view key) { return store().hasKey(key); }
    static void deleteKey(std::string_view key) { store().deleteKey(key); }
    static void deleteAll() { store().deleteAll(); }
    // Writes the open store to its file; nothing happens when no store is open.
    static bool save() { return isOpen() ? store().save() : true; }

  private:
    static std::unique_ptr<Store>& instance();
};

}  // namespace engine
