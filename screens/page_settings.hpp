// Settings of the result, garage, rank, mission and gift-box pages: prices, offers, rank titles,
// mission targets and prizes. Read from assets/garage.json, assets/ranks.json and
// assets/rewards.json; whatever is missing or malformed keeps its built-in value (logged).
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

// One rung of the rank ladder.
struct RankTitle {
    std::string title;       // shown on the rank page
    std::string rankUpText;  // shown on the rank-up page when this title is left for the next
    int badge = 0;           // rank-up badge 1 to 3 (level_1 .. level_3); 0 none
};

// A vehicle sold on the special-offer page.
struct VehicleOffer {
    int price = 0;
    int testedVehicle = 0;    // the offer is off while this vehicle is unlocked
    int unlockedVehicle = 0;  // what buying it unlocks
};

struct PageSettings {
    // Garage: coin price by vehicle number - 1, the carousel's ease and spacing, the vehicle in
    // view when the scene loads.
    std::vector<int> carprices{0,     2000,  3500,  5000,  7000,  8000,
                               10000, 11000, 13000, 15000, 20000, 30000};
    std::string carouselEase = "easeOutQuad";
    float carouselStep = 1000;
    int initialCarSelIndex = 0;
    // Special offer: value 1 buys the first, value 3 the second.
    VehicleOffer firstOffer{13000, 9, 9};
    VehicleOffer secondOffer{7000, 5, 5};

    // Rank titles by index (RankRateDispId).
    std::vector<RankTitle> titles{
        {"KIDDO", "YOU HAVE A LEARNER LICENCE NOW!", 1},
        {"LEARNER LICENCE", "YOU ARE A BEGINNER NOW!", 1},
        {"BEGINNER", "YOU ARE A LICENCE HOLDER NOW!", 1},
        {"LICENCE HOLDER", "YOU ARE A FAST RIDER NOW!", 2},
        {"FAST RIDER", "YOU ARE A OVERTAKE RIDER NOW!", 2},
        {"OVERTAKE RIDER", "YOU ARE A HIGHWAY RACER NOW!", 2},
        {"HIGHWAY RACER", "YOU ARE A OVERTAKE RACER NOW!", 3},
        {"OVERTAKE RACER", "YOU ARE A CRAZY DRIVER NOW!", 3},
        {"CRAZY DRIVER", "YOU ARE A HIGHWAY DRIVER NOW!", 3},
        {"HIGHWAY DRIVER", "YOU ARE A HIGHWAY EXPERT NOW!", 3},
        {"HIGHWAY EXPERT", "YOU ARE A HIGHWAY TRUCKER NOW!", 3},
        {"HIGHWAY TRUCKER", "", 0},
    };

    // Missions: coins per claim and the next target after a claim at a given target.
    int missionReward = 200;
    std::map<int, int> vehicleTargetNext{{1, 2}};  // any other target goes back to the first
    int vehicleTargetFirst = 1;
    std::map<int, int> overtakeTargetNext{{3, 5}, {5, 7}, {7, 10}, {10, 12}};
    int overtakeRandomFrom = 12;  // a claim at this target or above draws a random one
    int overtakeRandomMin = 15, overtakeRandomMax = 29;
    std::map<int, int> levelTargetNext{{2, 3}, {3, 5}, {5, 7}, {7, 3}};

    // Piggy bank and videos for coins; gift-box chests (prizeStep x 1..prizeSteps) and keys
    // per video.
    int videoCoins = 50;
    int chestPrizeStep = 25;
    int chestPrizeSteps = 4;
    int videoKeys = 3;

    // Reads the three files under `folder`; each problem is logged and keeps the built-in value.
    static PageSettings load(const std::filesystem::path& folder);
    // The shipped settings, read once per process from the asset folder.
    static const PageSettings& shipped();
};
