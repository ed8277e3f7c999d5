// Rank (page 10), rank-up (page 11) and vehicle unlock (page 12): the title ladder, the stage
// arithmetic and the hand-over to the special offer or the menu.
//
// The ladder. Title k is a stage of ranktargets[k] completed levels, starting at S(k). For the
// first eight titles a stage is complete when the completed levels are a multiple of its
// length (which is S(k + 1) itself). From the ninth title on the stage lengths no longer divide
// their starts, so there the stage arithmetic governs: the stage is complete once S(k + 1)
// levels are done, the page counts M - S(k) toward ranktargets[k], and both agree with the
// stored title. The last title has no next stage.
#include <spdlog/spdlog.h>

#include "screens/result_pages_common.hpp"
#include "screens/ui_manager.hpp"

using namespace result_pages;

namespace {
constexpr int kMultipleRuleTitles = 8;  // titles 0 to 7 use the multiple-of-length test
constexpr float kBarSeconds = 1.0f;
constexpr float kPointerSparkleSeconds = 1.1f;
constexpr int kPoliceCarLevel = 5;  // completed levels that give a free vehicle
constexpr int kAmbulanceLevel = 10;
constexpr int kPoliceCar = 2;  // vehicle numbers of the prizes
constexpr int kAmbulance = 3;
constexpr int kOfferEvery = 5;  // the special offer's cadence in completed levels

int lastTitle(const PageSettings& s) {
    return static_cast<int>(s.titles.size()) - 1;
}
}  // namespace

int UIManager::StageStart(int k) {
    int s = 0;
    for (int i = 0; i < k && i < static_cast<int>(GameController::ranktargets.size()); ++i)
        s += GameController::ranktargets[static_cast<size_t>(i)];
    return s;
}

bool UIManager::IsStageComplete(int k, int m, int titleCount) {
    if (k < 0 || k >= titleCount - 1 || k >= static_cast<int>(GameController::ranktargets.size()))
        return false;  // the last title has no next stage
    const int length = GameController::ranktargets[static_cast<size_t>(k)];
    if (k < kMultipleRuleTitles) return length > 0 && m % length == 0;
    return m - StageStart(k) >= length;
}

void UIManager::Rank() {
    const int k = GameController::RankRateDispId();
    const int m = GameController::CurrentMissionId();
    setText(mainrank, std::to_string(GameController::Rank()));
    spdlog::info("DISPLAY RANK FROM HERE2 ID IS {}", k);
    const int last = lastTitle(pageSettings);
    // The last title (or a title past the stage lengths, from a longer ladder file): only the
    // rank number changes.
    if (k < 0 || k >= last || k >= static_cast<int>(GameController::ranktargets.size())) return;
    const auto& titles = pageSettings.titles;
    const int start = StageStart(k);
    const int length = GameController::ranktargets[static_cast<size_t>(k)];
    setText(ranktitle, titles[static_cast<size_t>(k)].title);
    setText(rinittext, titles[static_cast<size_t>(k + 1)].title);
    setText(rfinaltext, std::to_string(m - start) + "/" + std::to_string(length));
    const float target = static_cast<float>(m - start) / static_cast<float>(length);
    RankBarProgress(target);
    invoke("ActivateParticle", kPointerSparkleSeconds);
    if (progresspointer && progresspointer->transform().childCount() > 1)
        progresspointer->transform().getChild(1)->gameObject()->setActive(false);
}

void UIManager::RankBarProgress(float tg) {
    engine::TweenArgs a;
    a.time = kBarSeconds;
    a.ease = engine::EaseType::linear;
    a.onUpdate = [this](float v) { MoveBar(v); };
    engine::Tween::valueTo(gameObject(), 0.0f, tg, a);
}

void UIManager::MoveBar(float val) {
    if (rankprogress) rankprogress->fillAmount = val;
    if (!progresspointer || !progressinit || !progressfinal) return;
    const float x0 = progressinit->transform().position().x;
    const float x1 = progressfinal->transform().position().x;
    engine::Vector3 p = progresspointer->transform().position();
    p.x = x0 + (x1 - x0) * val;
    progresspointer->transform().setPosition(p);
}

void UIManager::ActivateParticle() {
    if (progresspointer && progresspointer->transform().childCount() > 1)
        progresspointer->transform().getChild(1)->gameObject()->setActive(true);
}

void UIManager::OnRankUpCongrats() {
    const int k = GameController::RankRateDispId();
    if (k < 0 || k >= lastTitle(pageSettings)) return;
    const RankTitle& row = pageSettings.titles[static_cast<size_t>(k)];
    setShown(level_1, row.badge == 1);
    setShown(level_2, row.badge == 2);
    setShown(level_3, row.badge == 3);
    GameController::setRankRateDispId(k + 1);
    setText(displaytext, row.rankUpText);
}

void UIManager::OnRankUpClose() {
    setShown(winningparticles, false);
    const int m = GameController::CurrentMissionId();
    spdlog::info("Current Mission Id is:{}", m);
    if (m == kPoliceCarLevel || m == kAmbulanceLevel) {
        spdlog::info("Showing vehicle unlock screen");
        ShowScreen(kVehicleUnlock);
    } else {
        spdlog::info("Showing Direct rank");
        ShowScreen(kRank);
    }
}

void UIManager::OnVehicleUnlock() {
    const int m = GameController::CurrentMissionId();
    if (m == kPoliceCarLevel) {
        setShown(policecar, true);
        setShown(ambulance, false);
    } else if (m == kAmbulanceLevel) {
        setShown(policecar, false);
        setShown(ambulance, true);
    }
    setShown(Effect, false);
    setShown(sharefromveh, false);
    setShown(continuefromveh, false);
    setShown(claimfromveh, true);
}

void UIManager::OnClaimVehicleClick() {
    const int m = GameController::CurrentMissionId();
    const int prize = m == kPoliceCarLevel ? kPoliceCar : m == kAmbulanceLevel ? kAmbulance : 0;
    if (prize) {
        GameController::SetVehicleLockStatus(prize, 0);
        GameController::setSelectedVehicle(prize);
    }
    setShown(Effect, true);
    setShown(sharefromveh, true);
    setShown(continuefromveh, true);
    setShown(claimfromveh, false);
    if (unlocktext) engine::Tween::punchScale(unlocktext, {0.5f, 0.5f, 0}, engine::TweenArgs{});
    engine::TweenArgs pop;
    pop.x = 0;
    pop.y = 0;
    pop.ease = engine::EaseType::easeOutElastic;
    pop.delay = 0.5f;
    if (sharefromveh) engine::Tween::scaleFrom(sharefromveh, pop);
    pop.delay = 1.0f;
    if (continuefromveh) engine::Tween::scaleFrom(continuefromveh, pop);
}

void UIManager::OnContinueFromVehicleClick() {
    ShowScreen(kRank);
}

void UIManager::OnShareFromVehicleClick() {
    if (PluginManager* hub = PluginManager::Instance) hub->NativeShare(NativeShare::COMMON);
}

void UIManager::OnRankClose(engine::GameObject* btn) {
    setInteractable(btn, false);
    const int m = GameController::CurrentMissionId();
    const bool offerOpen =
        GameController::GetVehicleLockStatus(pageSettings.firstOffer.testedVehicle) == 1 ||
        GameController::GetVehicleLockStatus(pageSettings.secondOffer.testedVehicle) == 1;
    if (m % kOfferEvery == 0 && offerOpen) {
        ShowScreen(kSpecialOffer);
    } else {
        ShowMenu();
    }
}
