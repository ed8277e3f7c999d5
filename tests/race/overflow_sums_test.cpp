// Stored balances and counters near the 32-bit limit: every payout and count stops at the limit
// instead of wrapping to a negative value that would then be saved.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "engine/math.hpp"
#include "tests/race/pages_fixture.hpp"

namespace {

// Checks that sums into 32-bit stored values stop at the integer limits. The first test calls the
// adding function directly; the second stores a value just under the limit in a loaded level, runs
// one payout through the screens and reads the value back. The payouts are functions in a table,
// so another way of paying needs just a new row.
TEST(SaturatingAdd, StopsAtEitherLimit) {
    using engine::mathf::saturatingAdd;
    const std::tuple<std::int32_t, std::int64_t, std::int32_t> cases[] = {
        {1, 2, 3},
        {INT_MAX, 1, INT_MAX},
        {INT_MAX - 5, 10, INT_MAX},
        {INT_MAX, INT64_MAX, INT_MAX},
        {INT_MIN, -1, INT_MIN},
        {INT_MIN, INT64_MIN, INT_MIN},
        {INT_MAX, INT_MIN, -1},
        {-10, 4, -6},
    };
    for (const auto& [a, b, sum] : cases) EXPECT_EQ(saturatingAdd(a, b), sum) << a << " + " << b;
}

class OverflowSums : public PagesTest {
  public:
    using PagesTest::gc;
    using PagesTest::hub;
    using PagesTest::press;
    using PagesTest::ui;
};

struct SumCase {
    const char* name;
    const char* key;  // the stored value that is summed into
    bool hub;
    std::function<void(OverflowSums&)> pay;
};

TEST_F(OverflowSums, PayoutsAndCountsStopAtTheLimit) {
    const SumCase cases[] = {
        {"level payout", "GCOins", false,
         [](OverflowSums& t) {
             t.gc()->levelgainedcoins = 40;
             t.ui()->OnClaimClick();
         }},
        {"doubled level payout", "GCOins", true,
         [](OverflowSums& t) {
             // Twice INT_MAX does not fit in 32 bits, so this row tests the doubling as well as
             // the sum with the stored coins.
             t.gc()->levelgainedcoins = INT_MAX;
             t.ui()->DoubleRewardSuccess();
         }},
        {"mission reward (levels)", "GCOins", false,
         [](OverflowSums& t) { t.ui()->OnClaimLevelClick(3); }},
        {"mission reward (overtakes)", "GCOins", false,
         [](OverflowSums& t) { t.ui()->OnClaimLevelClick(2); }},
        {"piggy bank video", "GCOins", true,
         [](OverflowSums& t) {
             t.ui()->OnPiggyOpen();
             t.press(UIManager::kPiggyBank, "Panel/Watch");
             ASSERT_TRUE(t.hub()->FinishRewardVideo(true));
         }},
        {"keys for a video", "GKeys", false,
         [](OverflowSums& t) { t.ui()->OnWatchVideo4KeysSuccess(); }},
    };
    for (const SumCase& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.hub);
        // Written after the load, so nothing that runs at scene start can change it first. With 3
        // left to the limit, the 40 level coins would otherwise give INT_MAX + 37.
        engine::Prefs::setInt(c.key, INT_MAX - 3);
        c.pay(*this);
        EXPECT_EQ(engine::Prefs::getInt(c.key), INT_MAX);
    }
}

}  // namespace
