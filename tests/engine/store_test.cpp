/*
 * Exercises a key-value store kept in an SQLite file, and the process-wide Prefs front to it,
 * against real files in a temporary folder. The fixture gives each test an empty folder and, when
 * the test ends, closes Prefs and clears the application data path before deleting the folder.
 * Most tests write through one Store, let its scope end, then open a second one on the same path,
 * so the later reads come from the file and not from memory. The damage tests rewrite the file's
 * raw bytes between those two openings and check what was moved aside, restored or logged. One
 * test forks a writer process and kills it to check that finished writes survive.
 */
#include "engine/store.hpp"

#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "engine/app.hpp"
#include "tests/support/log_capture.hpp"

namespace engine {
namespace {

namespace fs = std::filesystem;

// A file that can't be opened reads as an empty string, with no error raised here. Binary mode
// keeps the bytes exactly as stored, which the comparisons and patches below rely on.
std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Compares file contents without dumping kilobytes of binary into the failure message.
::testing::AssertionResult hasBytes(const fs::path& file, const std::string& expected) {
    // Only the two sizes reach the message, so a mismatch between contents of equal length shows
    // the same number twice.
    const std::string actual = readBytes(file);
    if (actual == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << file << " holds " << actual.size() << " bytes that differ from the expected "
           << expected.size();
}

// Replaces the whole content. The temporary stream is closed at the end of the statement, so the
// bytes have left the stream before the caller opens the file again.
void writeBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// The same count and seed give the same bytes on every run, because the standard fixes the output
// sequence of mt19937. Each caller passes its own seed, so a main file and its journal or copy
// never hold equal content.
std::string randomBytes(std::size_t count, unsigned seed) {
    std::mt19937 rng(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(rng() & 0xff);
    return bytes;
}

// Runs SQL on a file through a plain connection of its own.
void runSql(const fs::path& file, const char* sql) {
    // The function returns void because ASSERT_EQ leaves by a plain return. The error text stays
    // null on success, and sqlite3_free accepts null, so both outcomes share the same cleanup.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.string().c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int code = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    EXPECT_EQ(code, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// Holds the folder a test works in and the helpers that look into it. Tests that loop over several
// cases empty this folder themselves at the start of each round, since SetUp runs once per test
// and not once per case.
class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        static int counter = 0;
        // The process id keeps test programs running at the same time apart, and the counter
        // separates the tests within one process. A folder left over from an earlier process with
        // the same id is removed before use.
        folder_ = fs::temp_directory_path() / ("lanerush-store-test-" + std::to_string(getpid()) +
                                               "-" + std::to_string(counter++));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        // Prefs and the data path outlive a single test, so both are reset here. Prefs is closed
        // first so that its store is not still open on a file inside the folder being deleted.
        Prefs::close();
        Application::setPersistentDataPath({});
        fs::remove_all(folder_);
    }

    // The file name matters beyond this method: movedAside() looks for names built from it, and
    // the Prefs tests expect the same name in their own folders.
    fs::path file() const { return folder_ / "prefs.sqlite"; }

    // Files in the folder whose names start with "prefs.sqlite.corrupt-" and do not end in
    // a -wal/-shm suffix.
    std::vector<fs::path> movedAside() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            const std::string name = entry.path().filename().string();
            // A journal moved along with its database would otherwise count as a second moved
            // file, and the tests that expect exactly one would fail.
            const bool companion = name.ends_with("-wal") || name.ends_with("-shm");
            if (name.starts_with("prefs.sqlite.corrupt-") && !companion) {
                found.push_back(entry.path());
            }
        }
        return found;
    }

    fs::path folder_;
};

// Without an explicit fallback an absent key reads as 0 or as empty text, so hasKey() is what
// tells absent from stored zero. The final check shows that asking for a key does not create it.
TEST_F(StoreTest, AbsentKeysGiveTheFallback) {
    Store store(file());
    EXPECT_EQ(store.getInt("missing"), 0);
    EXPECT_EQ(store.getInt("missing", -7), -7);
    EXPECT_EQ(store.getString("missing"), "");
    EXPECT_EQ(store.getString("missing", "fallback"), "fallback");
    EXPECT_FALSE(store.hasKey("missing"));
    EXPECT_TRUE(store.all().empty());
}

TEST_F(StoreTest, IntsRoundTripAndPersist) {
    const std::pair<const char*, std::int32_t> cases[] = {
        {"zero", 0},
        {"one", 1},
        {"minusOne", -1},
        {"negative", -123456},
        {"min", std::numeric_limits<std::int32_t>::min()},
        {"max", std::numeric_limits<std::int32_t>::max()},
    };
    {
        Store store(file());
        for (const auto& [key, value] : cases) store.setInt(key, value);
        // The fallback 99 is not among the stored values, so a lost entry can't pass for a stored
        // one. With the default fallback, a missing "zero" would still read as 0.
        for (const auto& [key, value] : cases) EXPECT_EQ(store.getInt(key, 99), value) << key;
    }
    Store reopened(file());
    for (const auto& [key, value] : cases) {
        EXPECT_EQ(reopened.getInt(key, 99), value) << key;
        EXPECT_TRUE(reopened.hasKey(key)) << key;
    }
}

TEST_F(StoreTest, StringsRoundTripAndPersist) {
    // The value with an embedded NUL is built with an explicit length of 3, since a plain literal
    // would end at the NUL and store just "a". The "?" fallback used in the reads keeps the stored
    // empty string distinct from a missing key.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"plain", "hello"},
        {"utf8", "Gr\u00f6\u00dfe \u2014 \u65e5\u672c\u8a9e \U0001F697"},
        {"quotes", "it's \"quoted\"; -- not SQL"},
        {"newline", "line one\nline two"},
        {"embeddedNul", std::string("a\0b", 3)},
        {"long", std::string(100000, 'x')},
    };
    {
        Store store(file());
        for (const auto& [key, value] : cases) store.setString(key, value);
        for (const auto& [key, value] : cases) EXPECT_EQ(store.getString(key, "?"), value) << key;
    }
    Store reopened(file());
    for (const auto& [key, value] : cases) {
        EXPECT_EQ(reopened.getString(key, "?"), value) << key;
    }
}

TEST_F(StoreTest, EmptyViewsAreEmptyText) {
    // A default string_view has no data pointer; as a key or a value it still means "".
    Store store(file());
    // The default view and the literal "" have to reach the same entry: the value is set through
    // one and read through the other, and the delete at the end does the same.
    store.setInt(std::string_view{}, 4);
    EXPECT_EQ(store.getInt(""), 4);
    EXPECT_TRUE(store.hasKey(std::string_view{}));
    store.setString("k", std::string_view{});
    EXPECT_EQ(store.getString("k", "fallback"), "");
    store.deleteKey(std::string_view{});
    EXPECT_FALSE(store.hasKey(""));
}

TEST_F(StoreTest, KeysAreDataNotSql) {
    // Quotes, semicolons and whole statements have to come back as ordinary keys. The last key has
    // an explicit length of 10, which is 3 letters, the NUL and 6 letters; cut at the NUL it would
    // be stored as "nul".
    const std::string keys[] = {
        "'; DROP TABLE kv; --",
        "Robert'); DELETE FROM kv WHERE ('1'='1",
        "a\"b\"c",
        "semi;colon",
        "",
        "\u30b9\u30b3\u30a2",
        std::string("nul\0inside", 10),
    };
    {
        Store store(file());
        store.setInt("survivor", 42);
        for (std::size_t i = 0; i < std::size(keys); ++i) {
            store.setInt(keys[i], static_cast<std::int32_t>(i));
        }
        for (std::size_t i = 0; i < std::size(keys); ++i) {
            EXPECT_EQ(store.getInt(keys[i], -1), static_cast<std::int32_t>(i)) << keys[i];
        }
    }
    Store reopened(file());
    EXPECT_EQ(reopened.getInt("survivor"), 42);
    // Seven odd keys and the survivor make 8 entries. A smaller number would mean that two keys
    // were merged or that one of them ran as SQL and removed rows.
    EXPECT_EQ(reopened.all().size(), std::size(keys) + 1);
    EXPECT_TRUE(movedAside().empty());
}

// A key holds one value of one type. Reading it as the other type gives the fallback with no
// conversion, while hasKey() still reports it. After string, int and string again, all() shows a
// single entry with the last text, so a set replaces the value whatever its type was.
TEST_F(StoreTest, ValueTypeFollowsTheLastSet) {
    Store store(file());
    store.setString("k", "text");
    EXPECT_EQ(store.getInt("k", 5), 5);
    EXPECT_TRUE(store.hasKey("k"));

    store.setInt("k", 3);
    EXPECT_EQ(store.getInt("k", 5), 3);
    EXPECT_EQ(store.getString("k", "fallback"), "fallback");

    store.setString("k", "again");
    EXPECT_EQ(store.getString("k"), "again");
    EXPECT_EQ(store.getInt("k", 5), 5);
    EXPECT_EQ(store.all(), (std::map<std::string, StoreValue>{{"k", std::string("again")}}));
}

TEST_F(StoreTest, DeleteKeyAndDeleteAll) {
    {
        Store store(file());
        store.setInt("a", 1);
        store.setString("b", "two");
        store.setInt("c", 3);

        store.deleteKey("b");
        // Deleting a key that was never set has no effect on the others, as the listing below
        // shows with just "a" and "c" left.
        store.deleteKey("never-set");
        EXPECT_FALSE(store.hasKey("b"));
        EXPECT_EQ(store.getString("b", "gone"), "gone");
        EXPECT_EQ(store.all(), (std::map<std::string, StoreValue>{{"a", 1}, {"c", 3}}));
    }
    {
        Store store(file());
        EXPECT_FALSE(store.hasKey("b"));
        EXPECT_EQ(store.getInt("a"), 1);
        store.deleteAll();
        EXPECT_FALSE(store.hasKey("a"));
        EXPECT_TRUE(store.all().empty());
        store.setInt("afterwards", 9);  // The store is still usable after clearing.
    }
    Store store(file());
    EXPECT_EQ(store.all(), (std::map<std::string, StoreValue>{{"afterwards", 9}}));
}

// What a store answers for `key`: nothing, a string or an integer, through its read calls.
std::optional<StoreValue> readBack(const Store& store, std::string_view key) {
    if (!store.hasKey(key)) return std::nullopt;
    // getString() gives its fallback for an integer, so getting this marker back means the key
    // exists but is not text. An empty string still counts as text: "" differs from the marker and
    // is returned as a string. A stored text equal to the marker would be misread, so no case uses
    // it.
    constexpr std::string_view kNotText = "\x01not text";
    const std::string text = store.getString(key, kNotText);
    if (text != kNotText) return StoreValue(text);
    return StoreValue(store.getInt(key));
}

// Reads are answered from memory once a key was read, so each change made after a read (of a
// present key and of an absent one) must show in the next read and in the file.
TEST_F(StoreTest, ReadsAfterAChangeSeeIt) {
    // Each case starts with "kept" at 1 and "added" absent, and lists what both keys must hold
    // after the change; nullopt stands for absent. For "delete all then add", "kept" ends absent
    // and "added" ends at 7.
    const struct {
        const char* name;
        std::function<void(Store&)> change;
        std::optional<StoreValue> kept, added;
    } cases[] = {
        {"int over int", [](Store& s) { s.setInt("kept", 2); }, StoreValue(2), std::nullopt},
        {"string over int", [](Store& s) { s.setString("kept", "two"); }, StoreValue("two"),
         std::nullopt},
        {"delete", [](Store& s) { s.deleteKey("kept"); }, std::nullopt, std::nullopt},
        {"delete all then add",
         [](Store& s) {
             s.deleteAll();
             s.setInt("added", 7);
         },
         std::nullopt, StoreValue(7)},
        {"absent key set", [](Store& s) { s.setString("added", ""); }, StoreValue(1),
         StoreValue("")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        {
            Store store(file());
            store.setInt("kept", 1);
            // These two reads are a needed step, not just a check: they put the present key and
            // the absent key into the store's memory before the change. Without them a stale
            // remembered answer could not show up.
            ASSERT_EQ(readBack(store, "kept"), StoreValue(1));
            ASSERT_EQ(readBack(store, "added"), std::nullopt);
            c.change(store);
            EXPECT_EQ(readBack(store, "kept"), c.kept);
            EXPECT_EQ(readBack(store, "added"), c.added);
        }
        Store reopened(file());
        EXPECT_EQ(readBack(reopened, "kept"), c.kept) << "in the file";
        EXPECT_EQ(readBack(reopened, "added"), c.added) << "in the file";
    }
}

TEST_F(StoreTest, AllListsEveryKeyInOrder) {
    Store store(file());
    store.setInt("zeta", -1);
    store.setString("alpha", "first");
    store.setInt("Mid", 7);
    store.setString("beta", "");
    store.setInt("alpha2", 2);

    const auto all = store.all();
    std::vector<std::string> keys;
    for (const auto& [key, value] : all) keys.push_back(key);
    // The order is by byte value, so "Mid" comes first because capitals sort before small letters,
    // and "alpha" comes before "alpha2" because a prefix sorts before the longer key.
    EXPECT_EQ(keys, (std::vector<std::string>{"Mid", "alpha", "alpha2", "beta", "zeta"}));
    EXPECT_EQ(all.at("zeta"), StoreValue(-1));
    EXPECT_EQ(all.at("alpha"), StoreValue(std::string("first")));
    EXPECT_EQ(all.at("beta"), StoreValue(std::string()));
}

// Neither "a" nor "b" exists beforehand, so opening the store has to create the whole chain of
// folders and not just the last one.
TEST_F(StoreTest, CreatesMissingFolders) {
    const fs::path nested = folder_ / "a" / "b" / "prefs.sqlite";
    {
        Store store(nested);
        store.setInt("k", 1);
    }
    Store reopened(nested);
    EXPECT_EQ(reopened.getInt("k"), 1);
}

TEST_F(StoreTest, UsesWriteAheadLogging) {
    { Store store(file()); }
    // SQLite records write-ahead mode in the database file itself, so a plain connection opened
    // after the store has closed still reports it. The statement is finalized before the close,
    // because sqlite3_close refuses a connection with unfinished statements.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file().string().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "wal");
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

TEST_F(StoreTest, SaveMovesTheJournalIntoTheFile) {
    // This store stays open to the end of the test. Closing the last connection makes SQLite move
    // the journal into the file by itself, which would hide whether save() had done it.
    Store store(file());
    store.setInt("coins", 120);
    store.setString("name", "rookie");
    const fs::path wal = file().string() + "-wal";
    ASSERT_TRUE(fs::exists(wal));
    ASSERT_GT(fs::file_size(wal), 0u) << "the writes wait in the journal";
    EXPECT_TRUE(store.save());
    EXPECT_EQ(fs::file_size(wal), 0u);
    // A copy of the store file alone, as a power loss would leave it, holds both values.
    const fs::path copy = folder_ / "copy.sqlite";
    fs::copy_file(file(), copy);
    Store alone(copy);
    EXPECT_EQ(alone.getInt("coins"), 120);
    EXPECT_EQ(alone.getString("name"), "rookie");
}

// A store file damaged in one of several ways; each must be kept aside and replaced.
struct UnreadableCase {
    const char* name;
    std::function<void(const fs::path&)> make;
};

TEST_F(StoreTest, UnreadableFileIsMovedAsideAndReplaced) {
    // Each entry builds a file that must be refused, from plain noise to a valid SQLite database
    // with the wrong tables. Entries that start from a real store close it before patching, so its
    // content is in the main file. The patches keep the length unchanged: "KeyA" becomes "KeyZ",
    // giving the order GCOins, KeyZ, KeyB, VLockss.
    const UnreadableCase cases[] = {
        {"random bytes", [](const fs::path& f) { writeBytes(f, randomBytes(8192, 1)); }},
        {"a few bytes", [](const fs::path& f) { writeBytes(f, "not a db"); }},
        {"header then garbage",
         [](const fs::path& f) {
             writeBytes(f, std::string("SQLite format 3\0", 16) + randomBytes(4080, 2));
         }},
        {"kv table of another shape",
         [](const fs::path& f) { runSql(f, "CREATE TABLE kv(key TEXT PRIMARY KEY, value BLOB)"); }},
        {"keys out of order",
         [](const fs::path& f) {
             {
                 Store store(f);
                 for (const char* k : {"GCOins", "KeyA", "KeyB", "VLockss"}) store.setInt(k, 1);
             }
             std::string bytes = readBytes(f);
             const auto at = bytes.find("KeyA");
             ASSERT_NE(at, std::string::npos);
             bytes.replace(at, 4, "KeyZ");  // now after KeyB in a list kept in key order
             writeBytes(f, bytes);
         }},
        {"another program's database",
         [](const fs::path& f) { runSql(f, "CREATE TABLE scores(name TEXT, points INTEGER)"); }},
        {"damaged page",
         [](const fs::path& f) {
             {
                 Store store(f);
                 for (int i = 0; i < 400; ++i) {
                     store.setString("key" + std::to_string(i), std::string(200, 'v'));
                 }
             }
             std::string bytes = readBytes(f);
             // 400 values of 200 bytes come to 80,000 bytes, well over the 16,384 required here.
             // The replaced block covers bytes 12,288 to 16,383, so the header at the start stays
             // intact and the damage lies deeper in the file.
             ASSERT_GT(bytes.size(), 4u * 4096u);
             bytes.replace(3 * 4096, 4096, randomBytes(4096, 3));
             writeBytes(f, bytes);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        c.make(file());
        // Taken before the store opens, since opening moves the file away. The copy set aside must
        // match these bytes exactly, so that nothing of the user's data is altered while it is
        // replaced.
        const std::string original = readBytes(file());

        LogCapture log;
        {
            Store store(file());
            EXPECT_TRUE(store.all().empty());
            store.setInt("fresh", 5);
            EXPECT_EQ(store.getInt("fresh"), 5);
        }

        const auto aside = movedAside();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_TRUE(hasBytes(aside[0], original));
        EXPECT_NE(log.text().find("[error]"), std::string::npos) << log.text();
        EXPECT_NE(log.text().find(aside[0].string()), std::string::npos) << log.text();

        // The fresh store is a proper store: reopening keeps it and moves nothing else aside.
        Store reopened(file());
        EXPECT_EQ(reopened.getInt("fresh"), 5);
        EXPECT_EQ(movedAside().size(), 1u);
    }
}

TEST_F(StoreTest, AnUnreadableStoreIsRestoredFromTheLastGoodCopy) {
    // Each damage is applied to a closed store that already has a good copy beside it. The
    // "truncated" case keeps 100 bytes, which is the length of SQLite's file header, so no stored
    // content remains. Its argument is read in full before writeBytes() empties the file.
    const std::pair<const char*, std::function<void(const fs::path&)>> damages[] = {
        {"random bytes", [](const fs::path& f) { writeBytes(f, randomBytes(8192, 6)); }},
        {"header then garbage",
         [](const fs::path& f) {
             writeBytes(f, std::string("SQLite format 3\0", 16) + randomBytes(4080, 7));
         }},
        {"truncated", [](const fs::path& f) { writeBytes(f, readBytes(f).substr(0, 100)); }},
    };
    for (const auto& [name, damage] : damages) {
        SCOPED_TRACE(name);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        {
            Store store(file());
            store.setInt("GCOins", 100);
            store.setString("VLockss", "0011");
            ASSERT_TRUE(store.keepLastGood());
            store.setInt("GCOins", 150);  // after the copy: lost with the damaged file
        }
        damage(file());
        LogCapture log;
        {
            Store store(file());
            EXPECT_TRUE(store.persistent());
            // 100 is the value at the time of keepLastGood(). Reading 150 would mean the damaged
            // file was still in use, and reading 0 would mean a fresh store was started instead of
            // the copy being restored.
            EXPECT_EQ(store.getInt("GCOins"), 100);
            EXPECT_EQ(store.getString("VLockss"), "0011");
            store.setInt("GCOins", 120);
        }
        EXPECT_NE(log.text().find("restored the last good copy"), std::string::npos) << log.text();
        EXPECT_EQ(movedAside().size(), 1u) << "the damaged file is kept aside";
        EXPECT_EQ(Store(file()).getInt("GCOins"), 120) << "the restored store takes writes";
    }
}

TEST_F(StoreTest, AnUnreadableLastGoodCopyStartsAFreshStore) {
    {
        Store store(file());
        store.setInt("GCOins", 100);
        ASSERT_TRUE(store.keepLastGood());
    }
    writeBytes(file(), randomBytes(4096, 8));
    // The good copy lies next to the store under the same name with ".last-good" added. With both
    // files destroyed, the store starts empty but still writes to disk, as persistent() shows.
    writeBytes(fs::path(file().string() + ".last-good"), randomBytes(4096, 9));
    LogCapture log;
    Store store(file());
    EXPECT_TRUE(store.persistent());
    EXPECT_TRUE(store.all().empty());
    EXPECT_NE(log.text().find("unusable too"), std::string::npos) << log.text();
}

TEST_F(StoreTest, AStoreThatCanOnlyBeReadRunsInMemoryAndLeavesTheFileAlone) {
    // Byte 18 of the header is the file format's write version; SQLite opens files with a
    // version it does not know for reading only.
    for (const int version : {3, 100, 255}) {
        SCOPED_TRACE(version);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        {
            Store store(file());
            store.setInt("GCOins", 5);
        }
        std::string bytes = readBytes(file());
        // One byte is changed and the rest stays a valid store, so this is not treated as damage.
        // The format defines versions 1 and 2, which makes 3 the first unknown one and 255 the
        // largest a byte can hold.
        bytes[18] = static_cast<char>(version);
        writeBytes(file(), bytes);
        LogCapture log;
        {
            Store store(file());
            EXPECT_FALSE(store.persistent());
            EXPECT_NE(store.problem().find("can only be read"), std::string::npos)
                << store.problem();
            store.setInt("GCOins", 9);
            EXPECT_EQ(store.getInt("GCOins"), 9) << "the session runs on in memory";
        }
        EXPECT_NE(log.text().find("[error]"), std::string::npos);
        // The file must be byte for byte what it was, even though a value was set during the
        // session: 9 lived in memory only, and the file still holds 5.
        EXPECT_TRUE(hasBytes(file(), bytes));
        EXPECT_TRUE(movedAside().empty());
    }
}

TEST_F(StoreTest, WriteAheadLogOfUnreadableFileMovesWithIt) {
    const std::string mainBytes = randomBytes(4096, 4);
    const std::string walBytes = randomBytes(3000, 5);
    writeBytes(file(), mainBytes);
    // SQLite pairs a journal with its database by file name. One left behind would lie beside the
    // fresh file under the name that file's own journal needs, so it has to move under the new
    // name with its "-wal" ending kept.
    writeBytes(fs::path(file().string() + "-wal"), walBytes);
    {
        LogCapture log;
        Store store(file());
        store.setInt("fresh", 1);
    }
    const auto aside = movedAside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(hasBytes(aside[0], mainBytes));
    EXPECT_TRUE(hasBytes(aside[0].string() + "-wal", walBytes));
    EXPECT_EQ(Store(file()).getInt("fresh"), 1);
}

// SQLite takes a file of zero bytes as a new, empty database. It is therefore filled in place,
// unlike the file of a few bytes above, which is moved aside.
TEST_F(StoreTest, EmptyFileBecomesAStoreInPlace) {
    writeBytes(file(), "");
    {
        Store store(file());
        store.setInt("k", 1);
    }
    EXPECT_TRUE(movedAside().empty());
    EXPECT_EQ(Store(file()).getInt("k"), 1);
}

TEST_F(StoreTest, FailedWriteIsLoggedAndKeepsTheOldValue) {
    Store store(file());
    store.setInt("k", 1);

    // A second connection holding the write lock makes the store's write fail once it has
    // waited its busy timeout.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file().string().c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, without changing anything. In write-ahead mode
    // readers are not blocked by it, so the store can still read while its own writes fail.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        LogCapture log;
        EXPECT_NO_THROW(store.setInt("k", 2));
        EXPECT_NE(log.text().find("[error]"), std::string::npos);
        EXPECT_NE(log.text().find("'k'"), std::string::npos) << log.text();
    }
    // The failed set must not leave 2 in the store's memory either, or the session would show a
    // value that the file never received.
    EXPECT_EQ(store.getInt("k"), 1);
    {
        LogCapture log;
        store.deleteKey("k");
        EXPECT_NE(log.text().find("cannot delete key 'k'"), std::string::npos) << log.text();
    }
    EXPECT_TRUE(store.hasKey("k")) << "a failed delete keeps the value too";
    EXPECT_EQ(store.getInt("k"), 1);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    // With the lock released, the same store object writes again; an earlier failure does not
    // leave it unusable.
    store.setInt("k", 3);
    EXPECT_EQ(store.getInt("k"), 3);
}

// The value the killed writer stores under "k<i>": ints and strings alternate.
StoreValue killedWriterValue(int i) {
    // Writer and checker both work the value out from the index, so nothing but the index has to
    // pass between the processes. For example, 0 gives 1, 1 gives "v1" and 2 gives 7. The largest
    // index the writer could reach gives just under 30 million, which fits in 32 bits.
    if (i % 2 == 0) return StoreValue(i * 3 + 1);
    return StoreValue("v" + std::to_string(i));
}

TEST_F(StoreTest, KilledWriterLosesNoCompletedWrite) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The store is opened after the fork and in the child alone, because an SQLite connection must
    // not be carried across a fork.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The writer: report each set only after it has returned.
        close(fds[0]);
        Store store(file());
        // The limit is far more than the writer can reach before it is killed after about 200
        // reports, so the kill lands in the middle of its work. It leaves through _exit, which
        // skips the test framework's and the parent's exit handlers in this copy of the process.
        for (int i = 0; i < 10'000'000; ++i) {
            const std::string key = fmt::format("k{}", i);
            if (i % 2 == 0) {
                store.setInt(key, std::get<std::int32_t>(killedWriterValue(i)));
            } else {
                store.setString(key, std::get<std::string>(killedWriterValue(i)));
            }
            if (write(fds[1], &i, sizeof i) != static_cast<ssize_t>(sizeof i)) _exit(2);
        }
        _exit(0);
    }
    // The parent has to give up its own write end. Otherwise read() would never report the end of
    // the pipe after the child dies, and the loop would wait out the full 30 seconds.
    close(fds[1]);

    int reported = 0;  // Number of completed sets the child told us about.
    bool killed = false;
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 30'000) <= 0) break;  // Timed out: the child is stuck.
        int index = 0;
        const ssize_t n = read(fds[0], &index, sizeof index);
        if (n <= 0) break;  // The child is gone.
        ASSERT_EQ(n, static_cast<ssize_t>(sizeof index));
        // Reports arrive in order and without gaps, so the count of reports is also the next index
        // expected.
        ASSERT_EQ(index, reported);
        ++reported;
        // The loop goes on after the kill to empty the pipe. Reports sent before the child died
        // still count as finished writes, so the final number can be above 200.
        if (reported >= 200 && !killed) {
            kill(child, SIGKILL);
            killed = true;
        }
    }
    close(fds[0]);
    // Reached without a kill when the child got stuck or ended early. Killing it here keeps
    // waitpid() from blocking forever on a stuck child.
    if (!killed) kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(killed) << "the writer reported only " << reported << " sets";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    LogCapture log;
    Store store(file());
    EXPECT_TRUE(movedAside().empty());
    EXPECT_EQ(log.text().find("[error]"), std::string::npos) << log.text();
    const auto all = store.all();
    // Sets land in order, so what is stored is k0..kN for some N at or beyond the last report.
    ASSERT_GE(all.size(), static_cast<std::size_t>(reported));
    // Entries are looked up by name because the map sorts keys as text, with "k10" before "k2".
    // There may be more entries than reports, as the child can die after a set has finished but
    // before it reports it.
    for (int i = 0; i < static_cast<int>(all.size()); ++i) {
        const std::string key = "k" + std::to_string(i);
        auto it = all.find(key);
        ASSERT_NE(it, all.end()) << key;
        EXPECT_EQ(it->second, killedWriterValue(i)) << key;
    }
}

TEST_F(StoreTest, PrefsOpensInTheGivenFolder) {
    // This folder does not exist yet, so opening Prefs has to create it.
    const fs::path folder = folder_ / "profile";
    Prefs::open(folder);
    ASSERT_TRUE(Prefs::isOpen());
    EXPECT_EQ(Prefs::store().file(), folder / "prefs.sqlite");
    Prefs::setInt("coins", 250);
    Prefs::setString("car", "red");

    Prefs::open(folder);  // Reopening the same folder keeps what was written.
    EXPECT_EQ(Prefs::getInt("coins"), 250);
    EXPECT_EQ(Prefs::getString("car"), "red");

    Prefs::close();
    EXPECT_FALSE(Prefs::isOpen());
}

TEST_F(StoreTest, PrefsOpensInTheDataFolderWhenNothingIsOpen) {
    // An open store would be used as it is, so Prefs must be closed and the data path set before
    // the first call. The setInt() below then opens the store in that folder by itself.
    Prefs::close();
    Application::setPersistentDataPath(folder_ / "data");
    Prefs::setInt("level", 4);
    EXPECT_TRUE(Prefs::isOpen());
    EXPECT_EQ(Prefs::store().file(), folder_ / "data" / "prefs.sqlite");
    // Closed first, so that the separate Store below reads what reached the file and not what
    // Prefs holds in memory.
    Prefs::close();
    EXPECT_EQ(Store(folder_ / "data" / "prefs.sqlite").getInt("level"), 4);
}

}  // namespace
}  // namespace engine
