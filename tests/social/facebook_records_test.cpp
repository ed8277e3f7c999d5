// Graph-shaped records and the grouping of app requests by sender.
#include <gtest/gtest.h>

#include "social/facebook_records.hpp"

namespace {

// Ada sends four requests, and each of her lists ends up with one: r1 under asks, r2 under gives
// and r3, which has no data field, under empty. r4 carries the kind "hug" and belongs to none of
// them, so the three size checks of 1 also show that it was left out.
TEST(FacebookRecords, RequestsAreGroupedBySenderAndKind) {
    const auto requests = parseGraphRecord<AppRequests>(R"({"data": [
        {"id": "r1", "data": "ask",  "from": {"id": "7", "name": "Ada"}},
        {"id": "r2", "data": "give", "from": {"id": "7", "name": "Ada"}},
        {"id": "r3",                 "from": {"id": "7", "name": "Ada"}},
        {"id": "r4", "data": "hug",  "from": {"id": "7", "name": "Ada"}},
        {"id": "r5", "data": "hug",  "from": {"id": "9", "name": "Bo"}}
    ]})");
    std::map<std::string, AppRequestsAskGet> bySender;
    GroupAppRequestsBySender(requests, bySender);
    ASSERT_EQ(bySender.size(), 2u);
    const auto& ada = bySender.at("7");
    // These stop the test when a list is short, because the reads of element 0 below need one.
    ASSERT_EQ(ada.asks.size(), 1u);
    ASSERT_EQ(ada.gives.size(), 1u);
    ASSERT_EQ(ada.empty.size(), 1u);
    EXPECT_EQ(ada.asks[0].id, "r1");
    EXPECT_EQ(ada.gives[0].id, "r2");
    EXPECT_EQ(ada.empty[0].id, "r3");
    // An unknown kind still makes the sender's entry, with nothing in it.
    const auto& bo = bySender.at("9");
    EXPECT_TRUE(bo.asks.empty() && bo.gives.empty() && bo.empty.empty());
}

TEST(FacebookRecords, MalformedRepliesGiveFewerEntriesNotErrors) {
    struct Case {
        const char* raw;
        size_t friends;
    };
    // Elements of data that are not objects are skipped, so 5, "x" and one object give 1 friend.
    // An empty object still counts, so Ada and {} give 2.
    for (const Case& c :
         {Case{"", 0}, Case{"not json", 0}, Case{"[]", 0}, Case{R"({"data": 5})", 0},
          Case{R"({"data": [5, "x", {"name": 3, "id": "1"}]})", 1},
          Case{R"({"data": [{"name": "Ada", "id": "1"}, {}]})", 2}}) {
        SCOPED_TRACE(c.raw);
        const auto f = parseGraphRecord<FacebookFriends>(c.raw);
        EXPECT_EQ(f.data.size(), c.friends);
    }
    const auto f = parseGraphRecord<FacebookFriends>(R"({"data": [{"name": 3, "id": "1"}]})");
    ASSERT_EQ(f.data.size(), 1u);
    EXPECT_EQ(f.data[0].name, "");  // wrong type reads as absent
    EXPECT_EQ(f.data[0].id, "1");
}

}  // namespace
