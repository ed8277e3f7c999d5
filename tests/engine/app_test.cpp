/*
 * Checks how the engine picks a language from the locale, where it keeps persistent data and how
 * its log files are written. The locale mapping is tested as a plain function, while the other
 * tests change state shared by the whole process: environment variables, the data path override
 * and the default logger. EnvironmentTest records each variable before changing it and undoes
 * everything in TearDown. LogTest builds on it and lets go of the log files before the base
 * fixture deletes the folder they are in.
 */
#include "engine/app.hpp"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace engine {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as written. A file that cannot be opened reads as an empty text, so
// a missing log shows up as a failed search in the tests below.
std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The language part ends at '_', '-', '.' or '@' and its case does not matter, so "FR_fr" gives
// French. The region plays no part: zh_CN and zh_TW both give Chinese. Only the code is matched,
// not a language's name, so "french" falls back to English, as does "_FR" with its empty language
// part.
TEST(LanguageFromLocale, MapsTheLanguagePart) {
    const std::pair<const char*, const char*> cases[] = {
        {"fr_FR.UTF-8", "French"},
        {"de", "German"},
        {"pt_BR", "Portuguese"},
        {"zh_CN.UTF-8", "Chinese"},
        {"zh_TW", "Chinese"},
        {"en_GB.UTF-8", "English"},
        {"es_MX.ISO-8859-1", "Spanish"},
        {"it_IT@euro", "Italian"},
        {"ru_RU.KOI8-R", "Russian"},
        {"ja_JP.eucJP", "Japanese"},
        {"ko_KR", "Korean"},
        {"ar_EG", "Arabic"},
        {"hi_IN", "Hindi"},
        {"tr_TR", "Turkish"},
        {"nl_BE", "Dutch"},
        {"pl_PL", "Polish"},
        {"sv_SE", "Swedish"},
        {"id_ID", "Indonesian"},
        {"th_TH", "Thai"},
        {"vi_VN", "Vietnamese"},
        {"uk_UA", "Ukrainian"},
        {"sr@latin", "Serbian"},
        {"pt-BR", "Portuguese"},
        {"FR_fr", "French"},
        // Nothing usable: the neutral locales, empty text and unknown codes.
        {"C", "English"},
        {"C.UTF-8", "English"},
        {"POSIX", "English"},
        {"", "English"},
        {"xx_YY", "English"},
        {"french", "English"},
        {"_FR", "English"},
    };
    for (const auto& [locale, language] : cases) {
        EXPECT_EQ(Application::languageFromLocale(locale), language) << '"' << locale << '"';
    }
}

// Sets environment variables for a test and puts the old values back afterwards.
class EnvironmentTest : public ::testing::Test {
  protected:
    void TearDown() override {
        // Undone from newest to oldest, because a variable set several times has several entries.
        // The language test sets LANG once for each of its 8 cases; only the first entry holds the
        // value from before the test, so it must be restored last.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                // A variable that did not exist is removed again, since an empty value is not the
                // same as an unset one.
                unsetenv(it->first.c_str());
            }
        }
        // The override is process-wide; an empty path clears it, so later tests do not inherit a
        // folder that is about to be deleted.
        Application::setPersistentDataPath({});
        if (!folder_.empty()) fs::remove_all(folder_);
    }

    // Sets `name` to `value`, or unsets it for a null value.
    void setVariable(const std::string& name, const char* value) {
        // getenv points into the environment itself, and the setenv or unsetenv below may
        // invalidate that pointer, so the old value is copied into saved_ first.
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) {
            setenv(name.c_str(), value, 1);
        } else {
            unsetenv(name.c_str());
        }
    }

    // A fresh folder for this test, removed afterwards.
    const fs::path& folder() {
        // Created on first use, so a test that never asks for a folder leaves none behind. The
        // process id and test name keep parallel test processes apart. It needs a running test, as
        // current_test_info() is null outside one.
        if (folder_.empty()) {
            folder_ = fs::temp_directory_path() /
                      ("lanerush-app-test-" + std::to_string(getpid()) + "-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
            // An earlier process with the same id may have ended without its TearDown; its
            // leftovers must not be taken for this test's files.
            fs::remove_all(folder_);
            fs::create_directories(folder_);
        }
        return folder_;
    }

  private:
    // One entry for each setVariable call, in call order, not one for each variable; a null
    // optional means it was unset.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    fs::path folder_;
};

TEST_F(EnvironmentTest, SystemLanguageTakesTheFirstLocaleVariableThatNamesALanguage) {
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* expected;
    };
    // Unset, empty, C and POSIX values are passed over: with LC_ALL "C" and LC_MESSAGES unset,
    // LANG "ja_JP.UTF-8" decides and gives Japanese. English remains when no variable names a
    // language.
    const Case cases[] = {
        {"fr_FR.UTF-8", "de_DE", "es_ES", "French"}, {nullptr, "de_DE.UTF-8", "es_ES", "German"},
        {"", "", "es_ES.UTF-8", "Spanish"},          {"C", nullptr, "ja_JP.UTF-8", "Japanese"},
        {"POSIX", "C.UTF-8", "ko_KR", "Korean"},     {nullptr, nullptr, "xx_YY", "English"},
        {nullptr, nullptr, nullptr, "English"},      {"C", "POSIX", "C", "English"},
    };
    for (const auto& c : cases) {
        // All three are set in every case, so neither the machine's own locale nor the previous
        // case can decide the result.
        setVariable("LC_ALL", c.lcAll);
        setVariable("LC_MESSAGES", c.lcMessages);
        setVariable("LANG", c.lang);
        EXPECT_EQ(Application::systemLanguage(), c.expected)
            << "LC_ALL=" << (c.lcAll ? c.lcAll : "(unset)")
            << " LC_MESSAGES=" << (c.lcMessages ? c.lcMessages : "(unset)")
            << " LANG=" << (c.lang ? c.lang : "(unset)");
    }
}

TEST_F(EnvironmentTest, PersistentDataPathFollowsOverrideThenXdgThenHome) {
    const fs::path base = folder();
    // Kept as named strings because the cases and setVariable take their c_str() pointers, which
    // must stay valid through the loop.
    const std::string xdg = (base / "xdg").string();
    const std::string home = (base / "home").string();
    struct Case {
        const char* name;
        std::optional<fs::path> override;
        const char* xdgDataHome;
        fs::path expected;
    };
    const Case cases[] = {
        {"set folder wins", base / "chosen", xdg.c_str(), base / "chosen"},
        {"XDG_DATA_HOME", std::nullopt, xdg.c_str(), base / "xdg" / "lanerush"},
        {"no XDG_DATA_HOME", std::nullopt, nullptr, base / "home" / ".local/share/lanerush"},
        {"empty XDG_DATA_HOME", std::nullopt, "", base / "home" / ".local/share/lanerush"},
        {"relative XDG_DATA_HOME", std::nullopt, "relative/data",
         base / "home" / ".local/share/lanerush"},
    };
    // Points into the test's folder, so the fallback cases create their directories there and not
    // in the user's real home.
    setVariable("HOME", home.c_str());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setVariable("XDG_DATA_HOME", c.xdgDataHome);
        // Cases without an override pass an empty path, which clears the one set by the first
        // case; otherwise "chosen" would win in all the later ones.
        Application::setPersistentDataPath(c.override.value_or(fs::path()));
        const fs::path path = Application::persistentDataPath();
        EXPECT_EQ(path, c.expected);
        // The test itself creates none of these folders, so the path must have been made, parents
        // included, by the calls above.
        EXPECT_TRUE(fs::is_directory(path));
    }
}

class LogTest : public EnvironmentTest {
  protected:
    void TearDown() override {
        Log::initConsole();  // Releases the log files before the folder goes.
        EnvironmentTest::TearDown();
    }
};

TEST_F(LogTest, InitWritesToTheLogFileInTheFolder) {
    const fs::path logs = folder() / "logs";
    Log::init(logs, false);
    // Logged before the warning on purpose: the flush that the warning brings also writes out this
    // line, so both can be read back.
    spdlog::info("info line {}", 1);
    spdlog::warn("warning line {}", 2);  // Warnings reach the file without an explicit flush.

    const std::string text = readText(logs / "lanerush.log");
    EXPECT_NE(text.find("[info] info line 1"), std::string::npos) << text;
    EXPECT_NE(text.find("[warning] warning line 2"), std::string::npos) << text;
    // init also replaces spdlog's default logger, which is how the plain spdlog::info and
    // spdlog::warn calls reach the file.
    EXPECT_EQ(spdlog::default_logger()->name(), "lanerush");
}

TEST_F(LogTest, InitAppendsAndCanMoveToAnotherFolder) {
    const fs::path first = folder() / "first";
    const fs::path second = folder() / "second";
    fs::create_directories(first);
    std::ofstream(first / "lanerush.log") << "from an earlier session\n";

    Log::init(first, false);
    spdlog::warn("to the first file");
    // Called while the first file is still in use: the new folder must take over all further
    // lines, not receive them in addition.
    Log::init(second, false);
    spdlog::warn("to the second file");

    const std::string firstText = readText(first / "lanerush.log");
    const std::string secondText = readText(second / "lanerush.log");
    // rfind with position 0 matches only at the very start, so this holds only if init appended to
    // the existing file instead of emptying it.
    EXPECT_EQ(firstText.rfind("from an earlier session\n", 0), 0u) << firstText;
    EXPECT_NE(firstText.find("to the first file"), std::string::npos) << firstText;
    EXPECT_EQ(firstText.find("to the second file"), std::string::npos) << firstText;
    EXPECT_NE(secondText.find("to the second file"), std::string::npos) << secondText;
}

}  // namespace
}  // namespace engine
