/*
 * Fills the static identifiers from an already parsed JSON document and answers lookups from them;
 * Load empties the old set first, so an entry it refuses is absent afterwards even if an earlier
 * call had stored it.
 */
#include "social/gpgs_ids.hpp"

#include <spdlog/spdlog.h>

#include "engine/json_file.hpp"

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
    const engine::JsonFields fields(doc, source);
    // A missing leaderboard id leaves only that field empty; the achievements are still read.
    if (fields.require("leaderboard_best_score", "a text"))
        leaderboard_best_score = fields.text("leaderboard_best_score", "");
    if (!fields.require("achievements", "an object of texts")) return;
    const engine::JsonFields list = fields.fields("achievements");
    for (const auto& [name, id] : fields.object("achievements").items()) {
        // rfind from position 0 can match only at the very start, so "achievement_x" passes and
        // "my_achievement_x" is refused.
        if (name.rfind("achievement_", 0) != 0) {
            list.refuse(name, "named \"achievement_...\"");
            continue;
        }
        if (id.is_string())
            achievements[name] = id.get<std::string>();
        else
            list.refuse(name, "a text");
    }
}
