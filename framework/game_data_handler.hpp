// Owns the local data record in memory: reads "GameData.dat" at start (a missing or damaged
// file starts a fresh record, written at once), and writes the record back at the save
// points: after every load, when the application goes to the background and when it quits.
// Every write replaces the file atomically, so a kill during a save leaves the old or the new
// record.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "engine/object.hpp"
#include "framework/game_data.hpp"

class GameDataHandler : public engine::Behaviour {
  public:
    static GameDataHandler* Instance;

    // The record in memory; absent until the first load.
    std::optional<::GameData> GameData;

    // The record in the file at `path` as JSON text; empty when the file is missing or cannot
    // be decoded (logged).
    std::string getLocalGameData(const std::filesystem::path& path);
    // A fresh record with the initial values in memory.
    void InitGameData();
    // Writes `record` to `path` (nothing while no record is in memory). False when the write
    // failed (logged; the next save point writes again).
    bool SetLocalData(const std::filesystem::path& path, const ::GameData& record);
    // Writes the record in memory to the local data file.
    bool CheckInItSave();
    // The load step: the file's record, or a fresh one written to disk at once.
    void NoInternetLoadGameData();

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;

  private:
    // The bytes known to be in the file at `knownPath_` (read or written by this handler), so
    // a save point with nothing changed costs no write and no sync.
    std::filesystem::path knownPath_;
    std::string knownBytes_;
};
