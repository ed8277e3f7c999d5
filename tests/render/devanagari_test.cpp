// The short-i vowel sign is drawn before its consonant cluster; everything else keeps its
// order.
#include <gtest/gtest.h>

#include "render/devanagari.hpp"

TEST(Devanagari, ShortIMovesBeforeItsCluster) {
    struct Case {
        const char* logical;
        const char* visual;
    };
    const Case cases[] = {
        {"Hello", "Hello"},
        {"", ""},
        {"कि", "िक"},        // ka + i
        {"किताब", "िकताब"},  // only the first syllable has the sign
        {"लिए", "िलए"},
        {"स्थिति", "िस्थित"},  // sa virama tha + i, ta + i: the whole cluster
        {"ज़िंदगी", "िज़ंदगी"},  // nukta stays with its consonant
        {"ि", "ि"},          // a sign with no consonant stays put
        {"aि", "aि"},
        {"\xff"
         "कि",
         "\xef\xbf\xbd"
         "िक"},  // a malformed byte becomes U+FFFD
    };
    for (const Case& c : cases) EXPECT_EQ(render::visualOrder(c.logical), c.visual) << c.logical;
}
