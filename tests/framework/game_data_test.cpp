// The local data file: the record survives a save and a load, a damaged file of any kind is
// detected and replaced by a fresh record, and the save points write the record in memory.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/atomic_file.hpp"
#include "engine/engine.hpp"
#include "framework/game_constants_vantrel.hpp"
#include "framework/game_data_handler.hpp"
#include "tests/support/file_bytes.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_store.hpp"

namespace {

using test_support::readAll;

// Checks the local data file from its encoding up to the handler that loads and saves it. Encode()
// puts a header line in front of the JSON text, Decode() returns that text only if the header
// matches it, and FromJsonText() turns it into a record. The handler loads on Start, holds the
// record in memory and writes it on pause and on quit. Tests plant and read files directly, so
// they see what is on disk and not what the handler reports. The last test kills a process in the
// middle of its saves.
void writeAll(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// The list is set here but absent in GameData{}, so using both records covers the two forms of the
// optional field.
GameData sampleRecord() {
    GameData d;
    d.isRated = true;
    d.miniMoregames = std::vector<std::string>{"com.lanerush.nights", "com.lanerush.drift"};
    d.miniMoregamesVersion = 4;
    d.isUniqueMenuPage = true;
    d.isLevel_5_Completed = true;
    d.isLevel_30_Completed = true;
    return d;
}

}  // namespace

TEST(GameDataEncoding, EveryFieldSurvivesEncodeAndDecode) {
    for (const GameData& d : {GameData{}, sampleRecord()}) {
        auto text = GameData::Decode(d.Encode());
        ASSERT_TRUE(text);
        EXPECT_EQ(GameData::FromJsonText(*text), d);
    }
}

TEST(GameDataEncoding, TheJsonTextHasTheFieldsInOrderAndAnAbsentListAsNull) {
    EXPECT_EQ(GameData{}.ToJsonText(),
              R"({"isRated":false,"miniMoregames":null,"miniMoregamesVersion":0,)"
              R"("isUniqueMenuPage":false,"isUniqueGamePlay":false,"isLevel_1_Completed":false,)"
              R"("isLevel_2_Completed":false,"isLevel_3_Completed":false,)"
              R"("isLevel_5_Completed":false,"isLevel_10_Completed":false,)"
              R"("isLevel_25_Completed":false,"isLevel_30_Completed":false})");
    // A key that is missing reads the same as null: the list stays absent instead of becoming an
    // empty one.
    EXPECT_FALSE(GameData::FromJsonText(R"({"isRated":true})").miniMoregames);
}

TEST(GameDataEncoding, OnlyTheListedLevelsHaveAFirstCompletionFlag) {
    GameData d;
    // The result is a pointer to the flag, and null for a level without one, so callers have to
    // check it before they write through it.
    for (int level : {1, 2, 3, 5, 10, 25, 30}) EXPECT_NE(d.LevelCompletedFlag(level), nullptr);
    for (int level : {0, 4, 6, 20, 31}) EXPECT_EQ(d.LevelCompletedFlag(level), nullptr);
}

class GameDataHandlerTest : public ::testing::Test {
  protected:
    void SetUp() override { engine::Log::initConsole(); }
    // A test that needs a certain file has to write it before this call, because the step runs
    // Start and with it the load. If there is no file, the same step writes a fresh one.
    GameDataHandler* makeHandler() {
        auto* h = engine::GameObject::create("GameDataHandler")->addComponent<GameDataHandler>();
        rt.step();  // Start: the load step
        return h;
    }
    std::filesystem::path file() const { return GameConstants_Vantrel::LocalGameDataPath(); }

    // Declared before the runtime and so destroyed after it: the folder is still there while the
    // runtime and its objects go down.
    TempStore store;
    engine::Runtime rt;
};

TEST_F(GameDataHandlerTest, FirstRunWritesAFreshRecord) {
    ASSERT_FALSE(std::filesystem::exists(file()));
    GameDataHandler* h = makeHandler();
    ASSERT_TRUE(h->GameData);
    EXPECT_EQ(*h->GameData, GameData{});
    auto text = GameData::Decode(readAll(file()));
    ASSERT_TRUE(text);
    EXPECT_EQ(GameData::FromJsonText(*text), GameData{});
    EXPECT_FALSE(GameData::FromJsonText(*text).miniMoregames);
}

TEST_F(GameDataHandlerTest, AGoodFileIsLoadedAndTwoLoadsInARowAgree) {
    writeAll(file(), sampleRecord().Encode());
    GameDataHandler* h = makeHandler();
    ASSERT_TRUE(h->GameData);
    EXPECT_EQ(*h->GameData, sampleRecord());
    // This load runs with a record already in memory, so the result must come out the same and not
    // be merged or reset.
    h->NoInternetLoadGameData();
    EXPECT_EQ(*h->GameData, sampleRecord());
}

TEST_F(GameDataHandlerTest, ADamagedFileIsDetectedAndReplacedByAFreshRecord) {
    const std::string good = sampleRecord().Encode();
    std::string flipped = good;
    // Changes the lowest bit of the fifth byte from the end. The file keeps its length, so a
    // length check alone could not notice it.
    flipped[flipped.size() - 5] ^= 0x01;
    // The rows fail at different stages. Most are turned down by Decode(), but EncodeText() puts a
    // matching header on text that is no record, so that row gets through Decode() and has to be
    // caught when the JSON is read.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"truncated", good.substr(0, good.size() - 7)},
        {"header only", good.substr(0, good.find('\n') + 1)},
        {"zero-filled", std::string(good.size(), '\0')},
        {"one bit flipped", flipped},
        {"bare JSON without header", sampleRecord().ToJsonText()},
        {"checksum right, text not a record", GameData::EncodeText("not a record")},
        {"garbage", "\xff\xfe garbage \x01\x02"},
    };
    // One handler for every case: the file is damaged behind the back of a handler that has
    // just written a fresh record, and it still notices.
    auto* h = engine::GameObject::create("GameDataHandler")->addComponent<GameDataHandler>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(file(), c.bytes);
        LogCapture log;
        // Called directly, as no frame is run in this test. The repair happens within the call,
        // which is why the file can be read back right after it.
        h->NoInternetLoadGameData();
        ASSERT_TRUE(h->GameData);
        EXPECT_EQ(*h->GameData, GameData{});
        EXPECT_NE(log.text().find("local data:"), std::string::npos);
        auto text = GameData::Decode(readAll(file()));
        ASSERT_TRUE(text) << "the damaged file is replaced by a readable one";
        EXPECT_EQ(GameData::FromJsonText(*text), GameData{});
    }
}

TEST_F(GameDataHandlerTest, TheRecordIsSavedWhenTheGamePausesAndWhenItQuits) {
    GameDataHandler* h = makeHandler();
    h->GameData->isRated = true;
    rt.applicationPause(false);
    EXPECT_FALSE(GameData::FromJsonText(*GameData::Decode(readAll(file()))).isRated)
        << "resuming is no save point";
    rt.applicationPause(true);
    EXPECT_TRUE(GameData::FromJsonText(*GameData::Decode(readAll(file()))).isRated);

    // Another field than before, because isRated is already on disk from the pause; only a write
    // at the quit can bring this one there.
    h->GameData->isUniqueGamePlay = true;
    rt.applicationQuit();
    EXPECT_TRUE(GameData::FromJsonText(*GameData::Decode(readAll(file()))).isUniqueGamePlay);
}

TEST_F(GameDataHandlerTest, NothingIsWrittenWhileNoRecordIsInMemory) {
    auto* h = engine::GameObject::create("GameDataHandler")->addComponent<GameDataHandler>();
    ASSERT_FALSE(h->GameData);  // not started yet
    // Refused although the record passed in is a good one: what counts is whether the handler
    // holds a record itself, so a save that comes before the load cannot overwrite the player's
    // file.
    EXPECT_FALSE(h->SetLocalData(file(), sampleRecord()));
    EXPECT_FALSE(h->CheckInItSave());
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(GameDataHandlerTest, AFailedSaveKeepsTheOldFileAndLeavesNoTemporaryFile) {
    GameDataHandler* h = makeHandler();
    const std::string before = readAll(file());
    // Changed in memory only, so a write that went to the real file by mistake would show in the
    // comparison with the old bytes.
    h->GameData->isRated = true;
    // A folder where the file should be: the rename cannot replace it.
    const auto blocked = store.folder() / "blocked.dat";
    // Makes blocked.dat itself a folder, and the one inside keeps it from being removed as an
    // empty folder.
    std::filesystem::create_directories(blocked / "inside");
    LogCapture log;
    EXPECT_FALSE(h->SetLocalData(blocked, *h->GameData));
    EXPECT_NE(log.text().find("save failed"), std::string::npos);
    EXPECT_EQ(readAll(file()), before);
    for (const auto& e : std::filesystem::directory_iterator(store.folder()))
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos)
            << e.path().string();
}

TEST(GameDataDurability, AKillDuringSavesLeavesTheOldOrTheNewRecord) {
    TempStore store;
    const auto file = store.folder() / "GameData.dat";
    GameData a;
    GameData b = sampleRecord();
    // Records of different lengths, so a torn write would show as a length or checksum error.
    b.miniMoregames->resize(40, "com.lanerush.padding.to.make.the.record.longer");
    // Puts a whole record in place before the first fork, so there is something valid to read even
    // if the child is killed before it finishes a save.
    ASSERT_TRUE(engine::writeFileAtomically(file, a.Encode()));
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Writes b for even i and a for odd i. The loop has no exit, so the child never
            // returns into the test framework and ends only by the signal.
            for (long i = 0;; ++i) engine::writeFileAtomically(file, (i % 2 ? a : b).Encode());
        }
        // From 3 ms in the first round to 25 ms in the twelfth, so the kill lands at different
        // points of a save.
        std::this_thread::sleep_for(std::chrono::milliseconds(3 + round * 2));
        kill(child, SIGKILL);
        int status = 0;
        // Waits until the child is really gone, so nothing writes to the file during the read
        // below, and no zombie process is left.
        waitpid(child, &status, 0);
        auto text = GameData::Decode(readAll(file));
        ASSERT_TRUE(text) << "a torn record";
        const GameData back = GameData::FromJsonText(*text);
        EXPECT_TRUE(back == a || back == b);
    }
}
