// The race controller's lasting progress: static accessors over the device store.
#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>
#include <chrono>

#include "race/ai_track2.hpp"
#include "race/ai_vehicle.hpp"
#include "race/cameraa.hpp"
#include "race/game_controller.hpp"
#include "race/player.hpp"
#include "race/re_use_pooler.hpp"

using engine::Prefs;

namespace {
// Existing saves are found under these names: after a change the stored value reads as missing and
// the default comes back.
constexpr const char* kLockKey = "VLockss";
constexpr const char* kTimeKey = "GameDateSav";
constexpr std::int64_t kTicksPerDay = 864000000000LL;
constexpr std::int64_t kUnixEpochTicks = 621355968000000000LL;  // 1970-01-01 in 0001-based ticks
constexpr std::int64_t kTicksMask = (std::int64_t{1} << 62) - 1;
constexpr std::int64_t kTicksCeiling = std::int64_t{1} << 62;
constexpr std::uint64_t kLocalKind = std::uint64_t{1} << 63;  // kind bits 10

std::string lockString() {
    return Prefs::getString(kLockKey, GameController::kDefaultLockString);
}

// Whether a packed date-time lies within what UnpackDateTime can turn into nanoseconds since
// 1970 without overflow.
bool fitsUnixNanos(std::int64_t packed) {
    // Unwraps the ticks exactly as UnpackDateTime does, so the two must change together. The test
    // is needed because 62 bits of ticks span over 14,000 years, while 64-bit nanoseconds reach
    // about 292 years either side of 1970.
    std::int64_t ticks = packed & kTicksMask;
    if (ticks > kTicksCeiling - kTicksPerDay) ticks -= kTicksCeiling;
    std::int64_t sinceEpoch = 0, nanos = 0;
    return !__builtin_sub_overflow(ticks, kUnixEpochTicks, &sinceEpoch) &&
           !__builtin_mul_overflow(sinceEpoch, std::int64_t{100}, &nanos);
}

std::int64_t nowUnixNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}
}  // namespace

// Defines a getter and a setter over one shared key, so the pair cannot drift apart. Values pass
// through unchecked in both directions; a property that needs a range is written out by hand, as
// CurrentMissionId is.
#define LR_INT_PROPERTY(Name, Setter, Key, Default) \
    int GameController::Name() {                    \
        return Prefs::getInt(Key, Default);         \
    }                                               \
    void GameController::Setter(int v) {            \
        Prefs::setInt(Key, v);                      \
    }

LR_INT_PROPERTY(Coins, setCoins, "GCOins", 0)
LR_INT_PROPERTY(KeysAvailable, setKeysAvailable, "GKeys", 0)
LR_INT_PROPERTY(Rank, setRank, "HDRank", 350)
LR_INT_PROPERTY(RankRateDispId, setRankRateDispId, "HDRate", 0)
LR_INT_PROPERTY(SelectedVehicle, setSelectedVehicle, "SVeh", 1)
LR_INT_PROPERTY(playertrack, setplayertrack, "CTrack", 1)
LR_INT_PROPERTY(M1_TargetCount, setM1_TargetCount, "M1St", 1)
LR_INT_PROPERTY(M1_PreVehicleCount, setM1_PreVehicleCount, "M1Stotal", 1)
LR_INT_PROPERTY(M2_OvertakeCount, setM2_OvertakeCount, "M2St", 0)
LR_INT_PROPERTY(M2_OvertakeTotal, setM2_OvertakeTotal, "M2Stotal", 3)
LR_INT_PROPERTY(M3_LevelCompleteCount, setM3_LevelCompleteCount, "M3St", 0)
LR_INT_PROPERTY(M3_LevelCompleteTotal, setM3_LevelCompleteTotal, "M3Stotal", 2)
#undef LR_INT_PROPERTY

// Level numbers, map nodes and targets are computed from the mission id, so a stored value
// outside what the game can reach (a hand-edited or damaged store) is read as the nearest one
// it can.
int GameController::CurrentMissionId() {
    // Clamped on reading as well as on writing, since the store may hold a value that never went
    // through the setter: -5 reads as 0 and 1000000 as 999998.
    return std::clamp(Prefs::getInt("CMissionId", 0), 0, kMaxMissionId);
}
void GameController::setCurrentMissionId(int v) {
    Prefs::setInt("CMissionId", std::clamp(v, 0, kMaxMissionId));
}

bool GameController::VibrateMode() {
    // A missing entry reads as on; a stored string other than "1" reads as off.
    return Prefs::getString("HWR_V", "1") == "1";
}
void GameController::setVibrateMode(bool on) {
    Prefs::setString("HWR_V", on ? "1" : "0");
}

std::uint8_t GameController::GetVehicleLockStatus(int vno) {
    std::string s = lockString();
    // Vehicle numbers start at 1. The range test has to come before the index below, where vehicle
    // 0 would turn into a huge unsigned position.
    if (vno < 1 || vno > static_cast<int>(s.size())) {
        spdlog::error("GetVehicleLockStatus: vehicle {} is outside the lock string (1 to {})", vno,
                      s.size());
        return 1;  // an unknown vehicle reads as locked
    }
    char c = s[static_cast<size_t>(vno - 1)];
    return c >= '0' && c <= '9' ? static_cast<std::uint8_t>(c - '0') : 1;
}

int GameController::GetVehicleUnlockCount() {
    int n = 0;
    // Each comparison adds 1 for a '0' and nothing otherwise; the default string gives 1, for
    // vehicle 1.
    for (char c : lockString()) n += c == '0';
    return n;
}

void GameController::SetVehicleLockStatus(int no, int /*status: the call always unlocks*/) {
    std::string s = lockString();
    std::string out;
    out.reserve(s.size());
    // Position i stands for vehicle i + 1. Unlocking vehicle 3 turns "0111..." into "0101..."; a
    // number beyond either end matches no position, and the same string is written back.
    for (size_t i = 0; i < s.size(); ++i) out += static_cast<int>(i) + 1 == no ? '0' : s[i];
    Prefs::setString(kLockKey, out);
}

std::int64_t GameController::PackLocalDateTime(std::int64_t unixNanos) {
    std::int64_t ticks = unixNanos / 100 + kUnixEpochTicks;
    if (ticks < 0) ticks += kTicksCeiling;
    // The kind bit is the sign bit of the result, so it is set in unsigned arithmetic and the
    // packed value comes out negative.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(ticks) | kLocalKind);
}

std::int64_t GameController::UnpackDateTime(std::int64_t packed) {
    std::int64_t ticks = packed & kTicksMask;
    // Local values near the top of the range are negative tick counts wrapped by 2^62.
    if (ticks > kTicksCeiling - kTicksPerDay) ticks -= kTicksCeiling;
    // Neither the subtraction nor the multiplication is checked here: the caller has to rule out
    // dates beyond 64-bit nanoseconds first, as GetTimeDifference does with fitsUnixNanos.
    return (ticks - kUnixEpochTicks) * 100;
}

void GameController::SaveCurrentTime() {
    Prefs::setString(kTimeKey, std::to_string(PackLocalDateTime(nowUnixNanos())));
}

std::chrono::nanoseconds GameController::GetTimeDifference() {
    if (!Prefs::hasKey(kTimeKey)) return std::chrono::nanoseconds{0};
    std::string text = Prefs::getString(kTimeKey);
    std::int64_t packed = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), packed);
    // Only dates whose distance from now fits 64-bit nanoseconds are measured.
    std::int64_t elapsed = 0;
    // The order matters: the tests stop at the first failure, so UnpackDateTime runs only on a
    // value that parsed and fits. Comparing end with the end of the text rejects trailing
    // characters, as in "123x".
    if (ec != std::errc{} || end != text.data() + text.size() || !fitsUnixNanos(packed) ||
        __builtin_sub_overflow(nowUnixNanos(), UnpackDateTime(packed), &elapsed)) {
        spdlog::error("GameDateSav holds '{}', not a packed date-time; treating it as never saved",
                      text);
        return std::chrono::nanoseconds{0};
    }
    // Negative when the saved time lies ahead of the clock, for instance after the clock was set
    // back.
    return std::chrono::nanoseconds{elapsed};
}

// ---- run-time statics ----

int GameController::overtakevehiclecount = 0;
float GameController::distancetravelled = 0;
bool GameController::activatefrontcheck = true;
bool GameController::ispaused = false;
GameController* GameController::main = nullptr;
int GameController::currentlevel = 0;
bool GameController::isbonuslevel = false;
const std::array<int, 21> GameController::ranktargets = {5,  5,  5,  5,  10, 10, 10, 10, 25, 50, 50,
                                                         25, 25, 25, 20, 20, 20, 20, 30, 30, 30};

// Repeats the initial values by hand, so a static added or changed above needs the same edit here.
// The device store is left alone, and main is cleared without deleting the controller.
void GameController::ResetStatics() {
    overtakevehiclecount = 0;
    distancetravelled = 0;
    activatefrontcheck = true;
    ispaused = false;
    main = nullptr;
    currentlevel = 0;
    isbonuslevel = false;
    // The race statics of the other parts, as a fresh start has them.
    Player::currentid = 0;
    Player::playerdirection = 0;
    Player::maxspeed = 2;
    Cameraa::id = 0;
    Cameraa::stopcam = false;
    AIVehicle::respawntimer = 2;
    AIVehicle::oppspeed = 0.1f;
    AIVehicle::forwardleftdist = 0;
    AIVehicle::revleftdist = 5.4f;
    AIVehicle::AiOvertaking = false;
    AITrack2::isrunning = false;
    AITrack2::IsInPlayerDirection = true;
    AITrack2::trackdistance = 5;
    AITrack2::trackside = 1;
    ReUsePooler::themeno = 0;
    ReUsePooler::themechangecounter = 0;
}
