#include "framework/text_reader.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace Localization {

TextReader* TextReader::Instance = nullptr;
int TextReader::numberOfLanguages = 0;
#ifdef LANERUSH_ASSET_DIR
std::filesystem::path TextReader::resourceFolder = LANERUSH_ASSET_DIR;
#else
std::filesystem::path TextReader::resourceFolder = "assets";
#endif

namespace {

std::vector<std::string> splitAt(const std::string& text, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        size_t at = text.find(sep, start);
        out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return out;
}

std::string upperTrimmed(std::string s) {
    auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
    s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

void TextReader::Awake() {
    if (Instance && Instance != this) {
        engine::destroy(gameObject());
        return;
    }
    Instance = this;
    engine::dontDestroyOnLoad(gameObject());
    Load();
}

void TextReader::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void TextReader::Load() {
    const std::filesystem::path file = resourceFolder / (resourceFileName + ".tsv");
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        spdlog::error("localization: cannot read {}; texts stay empty", file.string());
        LoadText("");
        return;
    }
    std::ostringstream all;
    all << in.rdbuf();
    LoadText(all.str());
}

void TextReader::LoadText(const std::string& text) {
    allLangCombinedText = text;
    splitTextsIntoLines = splitAt(text, '\n');
    for (std::string& line : splitTextsIntoLines)
        if (!line.empty() && line.back() == '\r') line.pop_back();
    allLanguages.clear();
    numberOfLanguages = 0;
    if (splitTextsIntoLines.empty() || splitTextsIntoLines.front().empty()) {
        spdlog::error("localization: resource '{}' has no header row", resourceFileName);
        return;
    }
    const std::vector<std::string> header = splitAt(splitTextsIntoLines.front(), '\t');
    numberOfLanguages = static_cast<int>(header.size()) - 1;
    for (size_t j = 1; j < header.size(); ++j)
        allLanguages.push_back({upperTrimmed(header[j]), {}});

    int shortRows = 0;
    for (size_t i = 1; i < splitTextsIntoLines.size(); ++i) {
        const std::string& line = splitTextsIntoLines[i];
        if (line.empty()) continue;
        const std::vector<std::string> cells = splitAt(line, '\t');
        if (cells.size() < header.size() && shortRows++ == 0)
            spdlog::warn(
                "localization: '{}' line {} has {} of {} cells; the missing languages "
                "have no text for '{}'",
                resourceFileName, i + 1, cells.size(), header.size(), cells.front());
        for (size_t j = 0; j < allLanguages.size() && j + 1 < cells.size(); ++j)
            allLanguages[j].keyValuePair.emplace(cells.front(), cells[j + 1]);  // first row wins
    }
    if (shortRows > 1)
        spdlog::warn("localization: '{}' has {} short rows in all", resourceFileName, shortRows);
}

}  // namespace Localization
