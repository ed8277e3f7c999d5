// The game-services resource identifiers (the leaderboard and the achievements), read from
// assets/framework/gpgs_ids.json at start. Until then, or when the file is broken, the
// identifiers are empty and reports to them are dropped.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>

class GPGSIds {
  public:
    static std::string leaderboard_best_score;
    // By name ("achievement_first_overtake" -> id).
    static std::map<std::string, std::string> achievements;
    // The id of an achievement by name, or empty.
    static std::string achievement(const std::string& name);
    // Takes the identifiers from the document; a wrong-typed entry is logged and skipped.
    static void Load(const nlohmann::json& doc, const std::string& source);
};
