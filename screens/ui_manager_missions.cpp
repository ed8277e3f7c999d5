// Missions (page 7): three standing missions (unlock vehicles, overtake vehicles, complete
// levels) counted across levels, each claimable for coins once its target is reached.
#include <spdlog/spdlog.h>

#include <algorithm>

#include "screens/result_pages_common.hpp"
#include "screens/ui_manager.hpp"

using namespace result_pages;

namespace {
// One more than the missions that pay out: button 4 is switched off in Missions() and never
// switched on by ShowMissionsPopup.
constexpr int kClaimButtons = 4;
constexpr int kAllVehicles = 11;  // above this many unlocked, the vehicle mission is over
const engine::Color kEnabledLabel{0.5f, 0.5f, 0.5f, 1};

std::string countText(int count, int target) {
    return std::to_string(count) + "/" + std::to_string(target);
}

// A target of 0 gives an empty bar instead of a division by zero, and since claims need a fill of
// at least 1, it also keeps the claim button off. 3 of 4 gives 0.75, and 4 of 4 gives exactly 1.
float fillOf(int count, int target) {
    return target != 0 ? static_cast<float>(count) / static_cast<float>(target) : 0.0f;
}

// The table maps the target just reached to the one after it; otherwise is the answer for a target
// that has no entry.
int nextTarget(const std::map<int, int>& next, int target, int otherwise) {
    auto it = next.find(target);
    return it != next.end() ? it->second : otherwise;
}
}  // namespace

void UIManager::Missions() {
    setText(m_coinsavailable, std::to_string(GameController::Coins()));
    // Starts from all buttons off. This matters most for mission 1, which ShowMissionsPopup
    // switches on when full but does not switch off when merely incomplete.
    for (int id = 1; id <= kClaimButtons; ++id) SetMissionClaimBtn(false, id);
    ReportPage("menu_page_missions");
}

void UIManager::SetMissionClaimBtn(bool isenable, int id) {
    engine::Image* buttons[] = {mission1btn, mission2btn, mission3btn, mission4btn};
    engine::Text* labels[] = {m1coins, m2coins, m3coins, m4coins};
    // Must stay ahead of the indexing below, since ids run from 1 to 4 and the arrays from 0 to 3.
    if (id < 1 || id > kClaimButtons) return;
    engine::Image* button = buttons[id - 1];
    if (button) {
        button->sprite = isenable ? greenbtn : Greybtn;
        if (auto* b = button->getComponent<engine::Button>()) b->interactable = isenable;
    }
    if (engine::Text* label = labels[id - 1])
        label->color = isenable ? kEnabledLabel : engine::Color::white();
}

void UIManager::ShowMissionsPopup() {
    ShowScreen(kMissions);

    // Unlock vehicles: counted from the unlocked vehicles at the last claim.
    const int target1 = GameController::M1_TargetCount();
    const int unlocked = GameController::GetVehicleUnlockCount();
    // With 3 vehicles at the last claim, 6 unlocked now and a target of 2, the difference of 3 is
    // capped to 2, so the text reads 2/2 and the bar is full.
    const int p = std::min(unlocked - GameController::M1_PreVehicleCount(), target1);
    setText(m1misn, countText(p, target1));
    const float fill1 = fillOf(p, target1);
    if (m1progress) m1progress->fillAmount = fill1;
    if (fill1 >= 1) SetMissionClaimBtn(true, 1);
    // Overrides the result above, so that a full count can't be claimed any more. 11 unlocked
    // vehicles still leave the mission running; 12 end it. The count text stays as set.
    if (unlocked > kAllVehicles) {
        if (m1progress) m1progress->fillAmount = 0;
        SetMissionClaimBtn(false, 1);
    }

    // Overtakes and completed levels keep counting past their targets; the page caps the
    // stored counts whenever it is shown.
    const int total2 = GameController::M2_OvertakeTotal();
    const int count2 = std::min(GameController::M2_OvertakeCount(), total2);
    // Storing the capped value drops the surplus for good: 130 overtakes against a target of 100
    // become 100.
    GameController::setM2_OvertakeCount(count2);
    setText(m2misn, countText(count2, total2));
    const float fill2 = fillOf(count2, total2);
    if (m2progress) m2progress->fillAmount = fill2;
    // Unlike mission 1, this sets the button both ways, so it goes off again after a claim has put
    // the count back to 0.
    SetMissionClaimBtn(fill2 >= 1, 2);

    const int total3 = GameController::M3_LevelCompleteTotal();
    const int count3 = std::min(GameController::M3_LevelCompleteCount(), total3);
    GameController::setM3_LevelCompleteCount(count3);
    setText(m3misn, countText(count3, total3));
    const float fill3 = fillOf(count3, total3);
    if (m3progress) m3progress->fillAmount = fill3;
    SetMissionClaimBtn(fill3 >= 1, 3);
}

// Each mission branch pays the same missionReward, restarts its own progress and picks the next
// target from the current one. The shared tail then plays the effects and redraws the page.
void UIManager::OnClaimLevelClick(int id) {
    // The claim trusts the button: it is enabled only once the target was reached.
    const PageSettings& s = pageSettings;
    std::string page;
    if (id == 3) {
        GameController::setM3_LevelCompleteCount(0);
        const int t = GameController::M3_LevelCompleteTotal();
        // Past the end of the table the target stays as it is, so the last mission can be
        // repeated.
        GameController::setM3_LevelCompleteTotal(nextTarget(s.levelTargetNext, t, t));
        page = "missions_page_completelevels";
        GameController::setCoins(
            engine::mathf::saturatingAdd(GameController::Coins(), s.missionReward));
    } else if (id == 1) {
        GameController::setCoins(
            engine::mathf::saturatingAdd(GameController::Coins(), s.missionReward));
        const int t = GameController::M1_TargetCount();
        // A target without an entry falls back to vehicleTargetFirst, where the other two missions
        // keep their current target.
        GameController::setM1_TargetCount(nextTarget(s.vehicleTargetNext, t, s.vehicleTargetFirst));
        // Moves the baseline to the present count, so progress restarts at 0 and vehicles unlocked
        // beyond the old target don't count towards the next one.
        GameController::setM1_PreVehicleCount(GameController::GetVehicleUnlockCount());
        page = "missions_page_unlockvehicles";
    } else if (id == 2) {
        GameController::setM2_OvertakeCount(0);
        const int t = GameController::M2_OvertakeTotal();
        // From overtakeRandomFrom upwards the table is no longer used and each new target is drawn
        // at random; below that the table decides.
        const int next = t >= s.overtakeRandomFrom
                             ? engine::Random::range(s.overtakeRandomMin, s.overtakeRandomMax + 1)
                             : nextTarget(s.overtakeTargetNext, t, t);
        GameController::setM2_OvertakeTotal(next);
        page = "missions_page_overtakevehicles";
        GameController::setCoins(
            engine::mathf::saturatingAdd(GameController::Coins(), s.missionReward));
    } else {
        // Any other id, such as 4 from the fourth button, only redraws the page: no coins, sound
        // or report.
        ShowMissionsPopup();
        return;
    }
    playCashCollectSound();
    // Visible over this page only because BindResultPages moved the burst from the level complete
    // page to the canvas root.
    setShown(levelcompleteparticle, true);
    ReportPage(page);
    // Comes last so that the page is drawn from the counts and targets stored above.
    ShowMissionsPopup();
}
