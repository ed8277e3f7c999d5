/*
 * Loads the local record in Start and writes it back on pause and on quit. All saves end in
 * SetLocalData, which skips the write when the encoded bytes equal those last read from or written
 * to the same path. A load that yields no text leads to a fresh record, so after Start a record is
 * in memory.
 */
#include "framework/game_data_handler.hpp"

#include <spdlog/spdlog.h>

#include <fstream>
#include <sstream>

#include "engine/atomic_file.hpp"
#include "framework/game_constants_vantrel.hpp"

GameDataHandler* GameDataHandler::Instance = nullptr;

void GameDataHandler::Awake() {
    Instance = this;
    // Until Start has loaded the file there is no record, so a pause arriving earlier saves
    // nothing over it.
    GameData.reset();
}

void GameDataHandler::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void GameDataHandler::Start() {
    NoInternetLoadGameData();
}

void GameDataHandler::OnApplicationPause(bool paused) {
    if (paused) CheckInItSave();
}

void GameDataHandler::OnApplicationQuit() {
    CheckInItSave();
}

std::string GameDataHandler::getLocalGameData(const std::filesystem::path& path) {
    // Whatever was known of the file may be stale now: it is learned again from this read.
    knownPath_.clear();
    knownBytes_.clear();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        spdlog::error("local data: cannot read {}; starting a fresh record", path.string());
        return {};
    }
    std::ostringstream read;
    read << in.rdbuf();
    const std::string bytes = read.str();
    std::string why;
    std::optional<std::string> text = ::GameData::Decode(bytes, &why);
    if (!text) {
        spdlog::error("local data: {} is damaged ({}); starting a fresh record", path.string(),
                      why);
        return {};
    }
    // A trial parse: the record is dropped, but a text that passes here can be parsed again by
    // NoInternetLoadGameData without throwing.
    try {
        ::GameData::FromJsonText(*text);
    } catch (const std::exception& e) {
        spdlog::error("local data: {} holds no readable record ({}); starting a fresh record",
                      path.string(), e.what());
        return {};
    }
    // Remembered only for a file that passed every check; after a damaged one the fresh record
    // never counts as already on disk.
    knownPath_ = path;
    knownBytes_ = bytes;
    return *text;
}

void GameDataHandler::InitGameData() {
    GameData = ::GameData{};
}

bool GameDataHandler::SetLocalData(const std::filesystem::path& path, const ::GameData& record) {
    // The test is on the record in memory, even though the bytes come from the argument.
    if (!GameData) return false;
    std::string bytes = record.Encode();
    if (path == knownPath_ && bytes == knownBytes_) return true;  // already on disk
    std::string error;
    if (!engine::writeFileAtomically(path, bytes, &error)) {
        spdlog::error("local data: save failed: {}", error);
        // Forgetting the path makes the next save write again, even if the record has not changed
        // since.
        knownPath_.clear();
        return false;
    }
    knownPath_ = path;
    knownBytes_ = std::move(bytes);
    return true;
}

bool GameDataHandler::CheckInItSave() {
    if (!GameData) return false;
    return SetLocalData(GameConstants_Vantrel::LocalGameDataPath(), *GameData);
}

void GameDataHandler::NoInternetLoadGameData() {
    const auto path = GameConstants_Vantrel::LocalGameDataPath();
    const std::string text = getLocalGameData(path);
    if (text.empty()) {
        InitGameData();
        SetLocalData(path, *GameData);
        return;
    }
    GameData = ::GameData::FromJsonText(text);
    // Writes only if re-encoding gives other bytes, for example when the file lacked a key that
    // now has its initial value.
    CheckInItSave();
}
