// The house ads' document: a wrong field in one creative keeps that field's built-in value,
// logged with the document and the key; the other fields and creatives are read as written.
#include "platform/ads/house_ad.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/log_capture.hpp"
#include "tests/support/temp_store.hpp"

namespace {

using platform::ads::HouseAd;

TEST(HouseAdFile, AWrongFieldCostsOnlyThatField) {
    const HouseAd builtIn;
    struct Case {
        const char* name;
        const char* text;
        std::size_t creatives;
        std::string title, line;  // of the first creative
        bool builtInBackground;
        const char* logged;
    } cases[] = {
        {"a title a number",
         R"({"ads": [{"title": 5, "line": "Go", "background": "#102030"}, {"title": "B"}]})", 2,
         builtIn.title, "Go", false,
         R"(ads/house_ads.json: "ads[0].title" should be a text, not 5)"},
        {"a background not a colour",
         R"({"ads": [{"title": "A", "line": "Go", "background": "blue"}]})", 1, "A", "Go", true,
         R"(ads/house_ads.json: "ads[0].background" should be a colour "#rrggbb" or "#rrggbbaa", not "blue")"},
        {"a creative not an object", R"({"ads": [7, {"title": "B", "line": "Go"}]})", 1, "B", "Go",
         true, R"(ads/house_ads.json: "ads[0]" should be an object, not 7)"},
        {"a line missing", R"({"ads": [{"title": "A"}]})", 1, "A", builtIn.line, true, ""},
        {"no list", R"({"ads": "none"})", 1, builtIn.title, builtIn.line, true,
         "has no \"ads\" list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempStore dir;
        const auto file = dir.folder() / "house_ads.json";
        std::ofstream(file) << c.text;
        LogCapture log;
        const std::vector<HouseAd> ads = HouseAd::load(file);
        ASSERT_EQ(ads.size(), c.creatives);
        EXPECT_EQ(ads[0].title, c.title);
        EXPECT_EQ(ads[0].line, c.line);
        EXPECT_EQ(ads[0].background.r == builtIn.background.r, c.builtInBackground);
        EXPECT_NE(log.text().find(c.logged), std::string::npos) << c.logged << "\n" << log.text();
    }
}

}  // namespace
