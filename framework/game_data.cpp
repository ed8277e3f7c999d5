/*
 * Turns a GameData record into checked file bytes and back. Encode sends the record through toJson
 * and dump, then EncodeText puts a header with the text's CRC-32 and length in front. Reading
 * takes two calls: Decode checks the header and hands back the JSON text, and FromJsonText builds
 * the record from it. Decode reports damage by an empty result, while FromJsonText throws.
 */
#include "framework/game_data.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "framework/json_fields.hpp"

namespace {

constexpr std::string_view kMagic = "LRGD1 ";

// Table-driven CRC-32 in its reflected form, one byte per step; the table is built once, on the
// first call. The text 123456789 gives cbf43926, and an empty text gives 0 because the final XOR
// undoes the start value.
std::uint32_t crc32(std::string_view data) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : data) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

}  // namespace

// The pointer leads into this record, so a flag can be set in place, but it must not be used after
// the record is gone. Level 4, for example, gives null, so callers have to test the result.
bool* GameData::LevelCompletedFlag(int level) {
    switch (level) {
        case 1:
            return &isLevel_1_Completed;
        case 2:
            return &isLevel_2_Completed;
        case 3:
            return &isLevel_3_Completed;
        case 5:
            return &isLevel_5_Completed;
        case 10:
            return &isLevel_10_Completed;
        case 25:
            return &isLevel_25_Completed;
        case 30:
            return &isLevel_30_Completed;
        default:
            return nullptr;
    }
}

nlohmann::ordered_json GameData::toJson() const {
    // Keys are written in the order they are added here; moving a line changes the bytes that
    // GameDataHandler::SetLocalData compares.
    nlohmann::ordered_json j;
    j["isRated"] = isRated;
    // Null stands for no list and [] for an empty one, so the difference survives a round trip.
    j["miniMoregames"] = miniMoregames ? nlohmann::ordered_json(*miniMoregames) : nullptr;
    j["miniMoregamesVersion"] = miniMoregamesVersion;
    j["isUniqueMenuPage"] = isUniqueMenuPage;
    j["isUniqueGamePlay"] = isUniqueGamePlay;
    j["isLevel_1_Completed"] = isLevel_1_Completed;
    j["isLevel_2_Completed"] = isLevel_2_Completed;
    j["isLevel_3_Completed"] = isLevel_3_Completed;
    j["isLevel_5_Completed"] = isLevel_5_Completed;
    j["isLevel_10_Completed"] = isLevel_10_Completed;
    j["isLevel_25_Completed"] = isLevel_25_Completed;
    j["isLevel_30_Completed"] = isLevel_30_Completed;
    return j;
}

std::string GameData::ToJsonText() const {
    return toJson().dump();
}

GameData GameData::FromJsonText(const std::string& text) {
    // With exceptions off, bad syntax comes back as a discarded value. It becomes
    // std::invalid_argument, the type the field readers also throw, so callers catch one type.
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded()) throw std::invalid_argument("not JSON");
    jsonfields::requireObject(doc, "");
    using jsonfields::read;
    const std::string top;
    GameData d;
    read(doc, "isRated", top, d.isRated);
    // The list reader refuses null, so null is filtered out first and leaves the optional empty,
    // as an absent key does.
    if (const auto* list = jsonfields::find(doc, "miniMoregames"); list && !list->is_null()) {
        std::vector<std::string> games;
        read(doc, "miniMoregames", top, games);
        d.miniMoregames = std::move(games);
    }
    read(doc, "miniMoregamesVersion", top, d.miniMoregamesVersion);
    read(doc, "isUniqueMenuPage", top, d.isUniqueMenuPage);
    read(doc, "isUniqueGamePlay", top, d.isUniqueGamePlay);
    read(doc, "isLevel_1_Completed", top, d.isLevel_1_Completed);
    read(doc, "isLevel_2_Completed", top, d.isLevel_2_Completed);
    read(doc, "isLevel_3_Completed", top, d.isLevel_3_Completed);
    read(doc, "isLevel_5_Completed", top, d.isLevel_5_Completed);
    read(doc, "isLevel_10_Completed", top, d.isLevel_10_Completed);
    read(doc, "isLevel_25_Completed", top, d.isLevel_25_Completed);
    read(doc, "isLevel_30_Completed", top, d.isLevel_30_Completed);
    return d;
}

std::string GameData::Encode() const {
    return EncodeText(ToJsonText());
}

std::string GameData::EncodeText(const std::string& text) {
    // With a 64-bit length the header takes at most 6 + 8 + 1 + 20 + 1 = 36 characters, plus the
    // terminator.
    char header[48];
    std::snprintf(header, sizeof header, "%.*s%08x %zu\n", static_cast<int>(kMagic.size()),
                  kMagic.data(), static_cast<unsigned>(crc32(text)), text.size());
    return header + text;
}

std::optional<std::string> GameData::Decode(const std::string& bytes, std::string* why) {
    auto fail = [&](const char* reason) -> std::optional<std::string> {
        if (why) *why = reason;
        return std::nullopt;
    };
    if (bytes.compare(0, kMagic.size(), kMagic) != 0) return fail("no GameData header");
    const size_t eol = bytes.find('\n');
    if (eol == std::string::npos) return fail("header without end of line");
    // The magic holds no newline, so eol is at least 6 and the subtraction cannot wrap.
    const std::string_view header(bytes.data() + kMagic.size(), eol - kMagic.size());
    const size_t space = header.find(' ');
    if (space != 8) return fail("malformed header");
    std::uint32_t sum = 0;
    size_t length = 0;
    auto r1 = std::from_chars(header.data(), header.data() + 8, sum, 16);
    auto r2 = std::from_chars(header.data() + 9, header.data() + header.size(), length);
    // from_chars stops at the first character it cannot use, so the end pointers are tested too: a
    // length of 12x would otherwise pass as 12.
    if (r1.ec != std::errc() || r1.ptr != header.data() + 8 || r2.ec != std::errc() ||
        r2.ptr != header.data() + header.size())
        return fail("malformed header");
    std::string text = bytes.substr(eol + 1);
    if (text.size() != length) return fail("length does not match (truncated file?)");
    if (crc32(text) != sum) return fail("checksum does not match");
    return text;
}
