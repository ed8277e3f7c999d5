// Records with the shapes of the Graph API's JSON results: friends lists and app requests.
// Absent keys keep their empty values; a value of the wrong type is treated as absent, so a
// malformed reply yields fewer entries, never an error.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

struct User {
    std::string name;
    std::string id;
};

struct FacebookApplication {
    std::string id, name, category, link;
};

struct AppRequest {
    FacebookApplication application;
    std::string created_time;
    std::string data;  // "ask", "give" or empty
    User from;
    User to;
    std::string id;
    std::string message;
};

struct AppRequests {
    std::vector<AppRequest> data;
};

struct FacebookFriends {
    std::vector<User> data;
};

struct AppRequestUser {
    std::string id;
    std::vector<FacebookFriends> apprequests;
};

struct AppRequestsByFriend {
    std::vector<AppRequestUser> friends;
};

struct AppRequestsAskGet {
    std::vector<AppRequest> asks;
    std::vector<AppRequest> gives;
    std::vector<AppRequest> empty;
};

void from_json(const nlohmann::json& j, User& u);
void from_json(const nlohmann::json& j, FacebookApplication& a);
void from_json(const nlohmann::json& j, AppRequest& r);
void from_json(const nlohmann::json& j, AppRequests& r);
void from_json(const nlohmann::json& j, FacebookFriends& f);

// Parses a Graph reply; an unparsable text gives the empty record.
template <class T>
T parseGraphRecord(const std::string& raw) {
    T out{};
    auto j = nlohmann::json::parse(raw, nullptr, /*allow_exceptions=*/false);
    if (j.is_object()) from_json(j, out);
    return out;
}

// Groups requests by sender id, in order: a request goes to `empty` when its data is empty, to
// `asks` for "ask", to `gives` for "give"; any other data goes to no list (the sender's entry
// is still made).
void GroupAppRequestsBySender(const AppRequests& requests,
                              std::map<std::string, AppRequestsAskGet>& bySender);
