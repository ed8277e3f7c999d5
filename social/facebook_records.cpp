/*
 * Turns Graph API JSON into the record structs and sorts app requests by sender. The from_json
 * overloads are built on three helpers that read a string, a nested object or an array of objects,
 * and these call the overloads again for nested records. The helpers test the type before they
 * read, which is how a malformed reply costs single fields or entries and not the whole record.
 */
#include "social/facebook_records.hpp"

namespace {

// A number is not converted: "id": 42 gives an empty string.
std::string text(const nlohmann::json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

template <class T>
T object(const nlohmann::json& j, const char* key) {
    T out{};
    auto it = j.find(key);
    if (it != j.end() && it->is_object()) from_json(*it, out);
    return out;
}

template <class T>
std::vector<T> list(const nlohmann::json& j, const char* key) {
    std::vector<T> out;
    auto it = j.find(key);
    if (it == j.end() || !it->is_array()) return out;
    for (const auto& e : *it) {
        // Elements that are not objects are dropped, while an object without known keys still
        // counts: [{}, 5] gives one record with empty fields.
        if (!e.is_object()) continue;
        T item{};
        from_json(e, item);
        out.push_back(std::move(item));
    }
    return out;
}

}  // namespace

void from_json(const nlohmann::json& j, User& u) {
    u.name = text(j, "name");
    u.id = text(j, "id");
}

void from_json(const nlohmann::json& j, FacebookApplication& a) {
    a.id = text(j, "id");
    a.name = text(j, "name");
    a.category = text(j, "category");
    a.link = text(j, "link");
}

void from_json(const nlohmann::json& j, AppRequest& r) {
    r.application = object<FacebookApplication>(j, "application");
    r.created_time = text(j, "created_time");
    r.data = text(j, "data");
    r.from = object<User>(j, "from");
    r.to = object<User>(j, "to");
    r.id = text(j, "id");
    r.message = text(j, "message");
}

void from_json(const nlohmann::json& j, AppRequests& r) {
    r.data = list<AppRequest>(j, "data");
}

void from_json(const nlohmann::json& j, FacebookFriends& f) {
    f.data = list<User>(j, "data");
}

void GroupAppRequestsBySender(const AppRequests& requests,
                              std::map<std::string, AppRequestsAskGet>& bySender) {
    for (const AppRequest& r : requests.data) {
        // operator[] creates the sender's entry on first sight. Requests without a sender id share
        // the entry under the empty key, and new requests are appended to what the map already
        // holds.
        AppRequestsAskGet& entry = bySender[r.from.id];
        if (r.data.empty()) {
            entry.empty.push_back(r);
        } else if (r.data == "ask") {
            entry.asks.push_back(r);
        } else if (r.data == "give") {
            entry.gives.push_back(r);
        }
    }
}
