// The translations of the framework's texts: one tab-separated resource, one row per text and
// one column per language, keyed by the English text in column 0. Loaded once when the reader
// is created; it survives scene loads.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/object.hpp"

namespace Localization {

struct Language {
    std::string name;  // header cell, upper case, trimmed ("ENGLISH")
    std::map<std::string, std::string> keyValuePair;
};

class TextReader : public engine::Behaviour {
  public:
    static TextReader* Instance;
    static int numberOfLanguages;
    // Where resources are read from (assets/ unless set); the file is
    // <folder>/<resourceFileName>.tsv.
    static std::filesystem::path resourceFolder;

    std::string resourceFileName = "MultiLanguageData";
    std::string allLangCombinedText;
    std::vector<std::string> splitTextsIntoLines;
    std::vector<Language> allLanguages;

    void Awake() override;
    void OnDestroy() override;

    // Reads the resource named resourceFileName; a missing file leaves no languages (every
    // lookup is then empty) and is logged.
    void Load();
    // Builds the tables from the resource's text. Line 0 names the languages; the first row
    // of a key wins; a row with fewer cells than languages gives no text for the missing
    // languages (logged); empty lines are skipped; a line's trailing carriage return is
    // dropped.
    void LoadText(const std::string& text);
};

}  // namespace Localization
