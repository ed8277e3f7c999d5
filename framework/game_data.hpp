// The framework's own small record kept in "GameData.dat": one-time report flags, the rated
// flag and the cached list of the slider's games. Its JSON text (keys = field names, in field
// order) is also what a cloud copy carries.
//
// On disk the JSON text follows a one-line header, "LRGD1 <crc32 of the text, 8 hex digits>
// <length of the text>\n", so a truncated, zero-filled or altered file is told from a good one.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

struct GameData {
    bool isRated = false;
    std::optional<std::vector<std::string>> miniMoregames;
    int miniMoregamesVersion = 0;
    bool isUniqueMenuPage = false;
    bool isUniqueGamePlay = false;
    bool isLevel_1_Completed = false;
    bool isLevel_2_Completed = false;
    bool isLevel_3_Completed = false;
    bool isLevel_5_Completed = false;
    bool isLevel_10_Completed = false;
    bool isLevel_25_Completed = false;
    bool isLevel_30_Completed = false;

    // The flag of a level's first completion (levels 1, 2, 3, 5, 10, 25 and 30), or null for a
    // level without one.
    bool* LevelCompletedFlag(int level);

    // The record's JSON text; an absent slider list is written as null.
    std::string ToJsonText() const;
    nlohmann::ordered_json toJson() const;
    // The record from JSON text; absent keys keep their initial values. Throws
    // std::invalid_argument when the text is not such a document.
    static GameData FromJsonText(const std::string& text);

    // The file's bytes: the header and the JSON text.
    std::string Encode() const;
    // File bytes for any text (the header with its checksum, then the text).
    static std::string EncodeText(const std::string& text);
    // The JSON text inside file bytes, or nothing when the header, the length or the checksum
    // do not match (the reason in `why`).
    static std::optional<std::string> Decode(const std::string& bytes, std::string* why = nullptr);

    bool operator==(const GameData&) const = default;
};
