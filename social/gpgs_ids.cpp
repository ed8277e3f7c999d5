#include "social/gpgs_ids.hpp"

#include <spdlog/spdlog.h>

std::string GPGSIds::leaderboard_best_score;
std::map<std::string, std::string> GPGSIds::achievements;

std::string GPGSIds::achievement(const std::string& name) {
    auto it = achievements.find(name);
    return it == achievements.end() ? std::string() : it->second;
}

void GPGSIds::Load(const nlohmann::json& doc, const std::string& source) {
    leaderboard_best_score.clear();
    achievements.clear();
    if (!doc.is_object()) {
        spdlog::error("{}: not a JSON object; no game-services identifiers", source);
        return;
    }
    auto board = doc.find("leaderboard_best_score");
    if (board != doc.end() && board->is_string()) {
        leaderboard_best_score = board->get<std::string>();
    } else {
        spdlog::error("{}: \"leaderboard_best_score\" should be a text", source);
    }
    auto list = doc.find("achievements");
    if (list == doc.end() || !list->is_object()) {
        spdlog::error("{}: \"achievements\" should be an object of texts", source);
        return;
    }
    for (const auto& [name, id] : list->items()) {
        if (name.rfind("achievement_", 0) != 0 || !id.is_string()) {
            spdlog::error(
                "{}: achievement \"{}\" skipped (a name starting \"achievement_\" and "
                "a text id expected)",
                source, name);
            continue;
        }
        achievements[name] = id.get<std::string>();
    }
}
