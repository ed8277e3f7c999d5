/*
 * Installs the functions that the social login and the game services call to show their pages. In
 * an interactive run each call builds a fresh overlay from a JSON document, fills in its texts and
 * connects its buttons, which destroy the overlay again. In a run without a player the presenters
 * are removed and a fixed consent policy answers instead.
 */
#include "app/social_pages.hpp"

#include <spdlog/spdlog.h>

#include <iomanip>
#include <sstream>

#include "engine/engine.hpp"
#include "engine/json_file.hpp"
#include "engine/ui_document.hpp"
#include "platform/game_services.hpp"
#include "platform/social_sdk.hpp"
#include "social/gpgs_ids.hpp"

namespace app {

namespace {

using engine::GameObject;

// The overlay has no parent and is kept across scene loads, so it stays until a button handler
// destroys it. Null means it could not be built, and each caller has to handle that.
GameObject* buildOverlay(const nlohmann::json& doc, const char* source) {
    GameObject* root = doc.is_null() ? nullptr : engine::ui::build(doc, nullptr, source);
    if (!root) {
        spdlog::error("{}: the page is missing or broken; nothing is shown", source);
        return nullptr;
    }
    engine::dontDestroyOnLoad(root);
    return root;
}

void setText(GameObject* root, const char* path, const std::string& text) {
    if (auto* t = engine::ui::find<engine::Text>(root, path)) t->text = text;
}

// An achievement's name from its id, for the page ("achievement_first_overtake" -> "first
// overtake"); the id itself when it is not one of ours.
std::string achievementTitle(const std::string& id) {
    // Searches by value because the table runs from name to id. The prefix is cut off by its
    // length, 12 characters, without being compared, so the names in the table must carry it.
    for (const auto& [name, value] : GPGSIds::achievements) {
        if (value != id) continue;
        std::string title = name.substr(std::string("achievement_").size());
        for (char& c : title)
            if (c == '_') c = ' ';
        return title;
    }
    return id;
}

std::string pageRows(const platform::GameServices::PageContent& page) {
    std::ostringstream rows;
    if (page.kind == "leaderboard") {
        if (!page.records.is_object() || !page.records.contains("best")) return "NO SCORES YET";
        const engine::JsonFields scores(page.records, "game services: leaderboard");
        rows << "BEST SCORE   " << scores.wholeNumber("best", 0, INT64_MIN, INT64_MAX) << "\n";
        rows << "LAST SCORE   " << scores.wholeNumber("last", 0, INT64_MIN, INT64_MAX) << "\n";
        return rows.str();
    }
    if (!page.records.is_object() || page.records.empty()) return "NO ACHIEVEMENTS YET";
    for (const auto& [id, a] : page.records.items()) {
        if (!a.is_object()) continue;
        const engine::JsonFields f(a, "game services: achievements", id + ".");
        const bool unlocked = f.flag("unlocked", false);
        const float progress = f.number("progress", 0, 0, 100);
        const int steps = f.integer("steps", 0, 0);
        rows << (unlocked ? "[x] " : "[ ] ") << achievementTitle(id);
        // Progress is shown while the achievement is still locked: progress 40 and steps 4 give "[
        // ] first overtake  40%  (4)". Precision 0 rounds, so 66.6 is written as 67%.
        if (!unlocked && progress > 0)
            rows << "  " << std::fixed << std::setprecision(0) << progress << "%";
        if (steps > 0) rows << "  (" << steps << ")";
        rows << "\n";
    }
    return rows.str();
}

}  // namespace

void installSocialPresenters(const nlohmann::json& consentPage, const nlohmann::json& gamesPage,
                             bool interactive, bool consentYes) {
    using Sdk = platform::SocialSdk;
    Sdk& social = Sdk::instance();
    platform::GameServices& games = platform::GameServices::instance();
    if (!interactive) {
        social.setConsentPresenter(nullptr);
        social.setConsentPolicy(consentYes ? Sdk::Consent::Accept : Sdk::Consent::Cancel);
        games.setPagePresenter(nullptr);
        return;
    }
    social.setConsentPresenter([consentPage](const std::vector<std::string>& permissions,
                                             std::function<void(Sdk::Consent)> answer) {
        GameObject* root = buildOverlay(consentPage, "ui/social/consent.json");
        if (!root) {
            // Without a page nobody could press a button, so the request is answered as cancelled
            // instead of leaving the login waiting.
            answer(Sdk::Consent::Cancel);
            return;
        }
        std::string list;
        for (const auto& p : permissions) list += (list.empty() ? "" : ", ") + p;
        setText(root, "Panel/Message",
                engine::Application::productName() + " asks to read your profile.");
        setText(root, "Panel/Permissions", list);
        // Both button handlers hold their own copy of finish, so the flag is shared through a
        // pointer. The first press sets it, and a second press cannot destroy the page or answer
        // again.
        auto once = std::make_shared<bool>(false);
        auto finish = [root, answer, once](Sdk::Consent c) {
            if (*once) return;
            *once = true;
            engine::destroy(root);
            answer(c);
        };
        if (auto* b = engine::ui::find<engine::Button>(root, "Panel/Allow"))
            b->onClick.subscribe([finish] { finish(Sdk::Consent::Accept); });
        if (auto* b = engine::ui::find<engine::Button>(root, "Panel/Cancel"))
            b->onClick.subscribe([finish] { finish(Sdk::Consent::Cancel); });
    });
    games.setPagePresenter([gamesPage](const platform::GameServices::PageContent& page) {
        GameObject* root = buildOverlay(gamesPage, "ui/social/games_page.json");
        // Nobody waits for an answer from this page, so a failed build needs no more than the
        // logged error.
        if (!root) return;
        setText(root, "Panel/Header/Title",
                page.kind == "leaderboard" ? "LEADERBOARD" : "ACHIEVEMENTS");
        setText(root, "Panel/Rows", pageRows(page));
        if (auto* b = engine::ui::find<engine::Button>(root, "Panel/Close"))
            b->onClick.subscribe([root] { engine::destroy(root); });
    });
}

}  // namespace app
