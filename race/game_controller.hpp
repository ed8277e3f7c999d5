// The race controller: runs one level frame by frame (traffic, overtakes, respawns, fuel, the
// bonus timer, the level's end), and the player's lasting progress in the device store.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "race/neighbour_grid.hpp"

class Player;
class AIVehicle;
class AITrack2;
class UIManager;
class Path_Game;
class GameCoins;

class GameController : public engine::Behaviour {
  public:
    GameController();

    // ---- scene references and level state ----
    Player* _player = nullptr;
    std::vector<AIVehicle*> _vehicles;
    std::vector<AITrack2*> _track2vehicles;
    UIManager* _ui = nullptr;
    Path_Game* _path = nullptr;
    GameCoins* _gamecoins = nullptr;
    std::uint8_t counter = 0;
    std::uint8_t counter2 = 0;
    std::uint8_t vehlen = 0;
    std::vector<int> missiontargets;  // level length in path points, by CurrentMissionId
    bool islevelcomplete = false;
    bool isfailed = false;
    float availablefuel = 100;
    bool setcoinsonpath = false;
    engine::GameObject* keycollecteffect = nullptr;  // template spawned at a key pickup
    engine::GameObject* crasheffect = nullptr;       // template spawned where a crash hits
    bool iskeycollected = false;
    int levelgainedcoins = 0;
    float respawncounter = 0;
    bool bonuscomplete = false;
    float bonusleveltimer = 0;
    int appriccounter = 2;

    // ---- operations ----
    void StartPlay();
    void AIActivate(bool isrun);
    void ReSpawnAIVehicle(int id);
    void ReSpawnAIVehicle(AIVehicle* vehicle);
    void AIRespawnerUpdate();
    void CallFuelUp();
    void ShowFailUi();
    void ShowLevelComplete();
    void ResetAll();
    void RevertKeyCOllected();
    void RefillFuel();

    // The length of the level being played; past the end of the table the last entry repeats.
    int CurrentLevelTarget() const;
    // Whether `level` (1-based) offers a key.
    static bool IsKeyLevel(int level);
    // The traffic difficulty for `level`, applied when the controller is created.
    static void ApplyDifficulty(int level);
    // Rank after completing `m` levels: trunc((1 - m/100) * 350 + 1) in single precision.
    static int RankFor(int m);

    // Up to this many vehicles the overtake pass meets every vehicle instead of asking its
    // neighbour grid (the same neighbours either way).
    static constexpr int kScanUpTo = 32;

    void Awake() override;
    void Start() override;
    void Update() override;
    // Going to the background writes the stored progress to its file.
    void OnApplicationPause(bool paused) override;
    void OnDestroy() override;

  private:
    // The overtake pass's neighbour search: same-direction neighbours count within 60 units,
    // oncoming ones within sqrt(100000), so cells are a little wider than the larger.
    NeighbourGrid neighbours_{320.0f};
    // Where each vehicle is during the overtake pass (read once; a vehicle the pass sends
    // elsewhere is read again).
    std::vector<engine::Vector3> passPositions_;
    // Without the grid: the positions by axis, and each vehicle's offset from the one whose
    // neighbours are searched (squared length, dot products with its body's and own forward).
    std::vector<float> passX_, passY_, passZ_;
    std::vector<float> scanDistance_, scanAheadOfBody_, scanAheadOfOwn_;
    // Without the grid: whether each vehicle drives the player's way (read with its position).
    std::vector<char> passSame_;
    void OvertakePass();
    void FrontVehicleSearch();
    void NormalLevelStep();
    void BonusLevelStep();

  public:
    // ---- lasting progress (every getter reads the store, every setter writes at once) ----
    static int Coins();
    static void setCoins(int v);
    static int KeysAvailable();
    static void setKeysAvailable(int v);
    static int Rank();
    static void setRank(int v);
    static int RankRateDispId();
    static void setRankRateDispId(int v);
    // The highest mission id the game keeps; larger stored values read as this one.
    static constexpr int kMaxMissionId = 999998;
    static int CurrentMissionId();
    static void setCurrentMissionId(int v);
    static int SelectedVehicle();
    static void setSelectedVehicle(int v);
    static int playertrack();
    static void setplayertrack(int v);
    static bool VibrateMode();
    static void setVibrateMode(bool on);
    static int M1_TargetCount();
    static void setM1_TargetCount(int v);
    static int M1_PreVehicleCount();
    static void setM1_PreVehicleCount(int v);
    static int M2_OvertakeCount();
    static void setM2_OvertakeCount(int v);
    static int M2_OvertakeTotal();
    static void setM2_OvertakeTotal(int v);
    static int M3_LevelCompleteCount();
    static void setM3_LevelCompleteCount(int v);
    static int M3_LevelCompleteTotal();
    static void setM3_LevelCompleteTotal(int v);

    // Vehicle locks: character n-1 of the lock string belongs to vehicle n ('0' unlocked).
    static std::uint8_t GetVehicleLockStatus(int vno);
    static int GetVehicleUnlockCount();
    // Unlocks vehicle `no` whatever `status` says (the string's length never changes).
    static void SetVehicleLockStatus(int no, int status);

    // The time of the last key pickup, as the packed local date-time.
    static void SaveCurrentTime();
    // Now minus the saved time; zero when nothing was saved.
    static std::chrono::nanoseconds GetTimeDifference();

    // Packed local date-time: top bits 10 (local kind), low 62 bits 100 ns ticks since
    // 0001-01-01. `unixNanos` is a UTC instant.
    static std::int64_t PackLocalDateTime(std::int64_t unixNanos);
    // The UTC instant (nanoseconds since 1970) held by a packed value.
    static std::int64_t UnpackDateTime(std::int64_t packed);

    static constexpr const char* kDefaultLockString = "0111111111111111111111111111111";

    // ---- run-time statics (process lifetime, not persisted) ----
    static int overtakevehiclecount;
    static float distancetravelled;
    static bool activatefrontcheck;
    static bool ispaused;
    static GameController* main;
    static int currentlevel;
    static bool isbonuslevel;
    static const std::array<int, 21> ranktargets;
    // Resets the run-time statics to their initial values (a fresh process, for tests).
    static void ResetStatics();
};
