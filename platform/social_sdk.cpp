/*
 * Carries out logins, link shares and Graph requests and returns their outcomes through one
 * callback queue. Methods post a closure, and pump() moves finished Graph requests into the queue
 * before running it, so outcomes arrive only while pump() keeps being called. App events skip the
 * queue and are appended straight to a file. One mutex guards the settings and the cached token,
 * and it is released before the presenter runs or a request starts.
 */
#include "platform/social_sdk.hpp"

#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <system_error>

#include "engine/app.hpp"
#include "platform/measurement_service.hpp"

namespace platform {

namespace {

constexpr const char* kTokenFile = "access_token.json";

// A leading 0 becomes 1, so "0427" comes out as "1427" and the number keeps its n digits.
std::string randomDigits(std::mt19937_64& rng, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + rng() % 10);
    if (!s.empty() && s[0] == '0') s[0] = '1';
    return s;
}

std::string randomToken(std::mt19937_64& rng) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string s;
    // The remainder runs from 0 to 61, one index for each of the 62 letters and digits.
    for (int i = 0; i < 48; ++i) s += alphabet[rng() % 62];
    return s;
}

}  // namespace

SocialSdk& SocialSdk::instance() {
    static SocialSdk sdk;
    return sdk;
}

std::filesystem::path SocialSdk::folder() const {
    return engine::Application::persistentDataPath() / "social";
}

void SocialSdk::post(std::function<void()> fn) {
    callbacks_.post(std::move(fn));
}

void SocialSdk::pump() {
    // Finished Graph requests join the callbacks that are ready.
    for (auto it = graph_.begin(); it != graph_.end();) {
        // Only an unfinished request advances the iterator here; a finished one continues from
        // what erase() returns, since erasing makes the old iterator invalid.
        if (!it->request->isDone()) {
            ++it;
            continue;
        }
        const auto& r = *it->request;
        GraphResult result;
        if (r.isNetworkError()) {
            result.error = r.error();
        } else if (r.failed()) {
            // A failed answer keeps its body beside the error: status 404 gives "HTTP 404" in
            // error and the server's text in raw. A network error leaves raw empty.
            result.error = "HTTP " + std::to_string(r.status());
            result.raw = r.text();
        } else {
            result.raw = r.text();
        }
        // The closure owns the callback and the result, because the erase below destroys the entry
        // they came from.
        post([cb = std::move(it->callback), result = std::move(result)] {
            if (cb) cb(result);
        });
        it = graph_.erase(it);
    }
    callbacks_.pump();
}

void SocialSdk::Init(std::function<void()> onInitComplete, std::function<void(bool)> onHideUnity) {
    {
        // Set at once, so IsInitialized() is true before pump() delivers onInitComplete.
        std::lock_guard<std::mutex> g(lock_);
        initialized_ = true;
    }
    presenterHide_ = std::move(onHideUnity);
    post([cb = std::move(onInitComplete)] {
        if (cb) cb();
    });
}

bool SocialSdk::IsInitialized() const {
    std::lock_guard<std::mutex> g(lock_);
    return initialized_;
}

void SocialSdk::ActivateApp() {
    LogAppEvent("fb_mobile_activate_app", 1.0f, {});
}

bool SocialSdk::IsLoggedIn() const {
    return CurrentAccessToken().has_value();
}

std::optional<SocialSdk::AccessToken> SocialSdk::CurrentAccessToken() const {
    std::lock_guard<std::mutex> g(lock_);
    // The outer optional says whether the file was looked at, the inner one whether there is a
    // token, so a missing file is tried once and not at every call. loadToken() runs with the lock
    // held and must not take it.
    if (!tokenCache_) tokenCache_ = loadToken();
    return *tokenCache_;
}

std::optional<SocialSdk::AccessToken> SocialSdk::loadToken() const {
    const auto file = folder() / kTokenFile;
    std::ifstream in(file);
    if (!in) return std::nullopt;
    try {
        // Broken JSON, a missing field or a wrong type throws into the catch below, so a damaged
        // file counts as logged out and stays in place.
        const auto doc = nlohmann::json::parse(in);
        AccessToken t;
        t.userId = doc.at("user_id").get<std::string>();
        t.tokenString = doc.at("token").get<std::string>();
        t.permissions = doc.at("permissions").get<std::vector<std::string>>();
        if (t.userId.empty() || t.tokenString.empty()) throw std::runtime_error("empty field");
        return t;
    } catch (const std::exception& e) {
        spdlog::error("social: ignoring the unreadable access token file {} ({})", file.string(),
                      e.what());
        return std::nullopt;
    }
}

// Writes a temporary file in the same folder and renames it over the real one, so a reader finds
// the old token or the new one, not half a file. Failures are logged and not returned.
void SocialSdk::saveToken(const AccessToken& t) {
    std::error_code ec;
    std::filesystem::create_directories(folder(), ec);
    const auto file = folder() / kTokenFile;
    const auto temp = folder() / (std::string(kTokenFile) + ".tmp");
    {
        // Created owner-only before anything is written into it.
        const mode_t old = ::umask(077);
        std::ofstream out(temp, std::ios::trunc);
        ::umask(old);
        out << nlohmann::json{{"user_id", t.userId},
                              {"token", t.tokenString},
                              {"permissions", t.permissions}}
                   .dump();
        // Closing flushes the buffer, so a failed write shows in the stream state before the
        // rename.
        out.close();
        if (!out) {
            spdlog::error("social: cannot write the access token file {}", temp.string());
            return;
        }
    }
    // Truncating a leftover temporary file keeps its old mode, which the umask does not touch, so
    // the mode is set again here.
    std::filesystem::permissions(
        temp, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
    std::filesystem::rename(temp, file, ec);
    if (ec) spdlog::error("social: cannot store the access token ({})", ec.message());
}

void SocialSdk::LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                         std::function<void(const LoginResult&)> callback) {
    auto hide = presenterHide_;
    if (hide) post([hide] { hide(false); });  // the SDK's screen comes up over the game
    // Holds its own copies of the arguments, as a presenter may call it after this method has
    // returned.
    auto answer = [this, permissions, callback, hide](Consent c) {
        LoginResult result;
        if (c == Consent::Accept) {
            std::random_device rd;
            std::mt19937_64 rng((static_cast<std::uint64_t>(rd()) << 32) ^ rd());
            AccessToken t{randomDigits(rng, 15), randomToken(rng), permissions};
            saveToken(t);
            // The file is written before the lock is taken. The cache is set even if that write
            // failed, so the login still holds for this run.
            std::lock_guard<std::mutex> g(lock_);
            tokenCache_ = t;
        } else {
            result.cancelled = true;
        }
        post([hide, callback, result] {
            if (hide) hide(true);
            if (callback) callback(result);
        });
    };
    ConsentPresenter presenter;
    Consent policy;
    {
        // Both are copied out and the lock released first: answer() locks the same mutex when
        // consent is given, and std::mutex is not recursive, so answering inside this block would
        // deadlock.
        std::lock_guard<std::mutex> g(lock_);
        presenter = presenter_;
        policy = policy_;
    }
    if (presenter) {
        presenter(permissions, answer);
    } else {
        answer(policy);
    }
}

void SocialSdk::LogOut() {
    std::error_code ec;
    std::filesystem::remove(folder() / kTokenFile, ec);
    std::lock_guard<std::mutex> g(lock_);
    // A filled outer optional with nothing inside means "known to be logged out", so the next
    // query does not go back to the file.
    tokenCache_ = std::optional<AccessToken>{};
}

// The answer is the outcome stored by setShareOutcome(); the three unnamed texts are ignored. An
// empty link adds an error only where that outcome has none.
void SocialSdk::ShareLink(const std::string& link, const std::string&, const std::string&,
                          const std::string&, std::function<void(const ShareResult&)> callback) {
    ShareResult result;
    {
        std::lock_guard<std::mutex> g(lock_);
        result = shareOutcome_;
    }
    if (link.empty() && result.error.empty()) result.error = "no link to share";
    post([callback, result] {
        if (callback) callback(result);
    });
}

void SocialSdk::SetShareDialogMode(ShareDialogMode mode) {
    std::lock_guard<std::mutex> g(lock_);
    shareMode_ = mode;
}

SocialSdk::ShareDialogMode SocialSdk::shareDialogMode() const {
    std::lock_guard<std::mutex> g(lock_);
    return shareMode_;
}

void SocialSdk::API(const std::string& path, std::function<void(const GraphResult&)> callback) {
    std::string base;
    {
        // This scope ends before CurrentAccessToken(), which takes the same mutex.
        std::lock_guard<std::mutex> g(lock_);
        base = graphBase_;
    }
    auto fail = [this, callback](std::string error) {
        post([callback, error] {
            if (callback) callback(GraphResult{"", error});
        });
    };
    // A missing address is reported ahead of a missing login. Both failures are posted, so the
    // callback does not run inside this call.
    if (base.empty()) return fail("no Graph address set");
    const auto token = CurrentAccessToken();
    if (!token) return fail("not logged in");

    while (!base.empty() && base.back() == '/') base.pop_back();
    const std::string url = base + (path.starts_with('/') ? "" : "/") + path;
    // The token travels in a header, never in the address, so it stays out of server logs.
    graph_.push_back(
        {engine::net::get(url, {"Authorization: Bearer " + token->tokenString}), callback});
}

void SocialSdk::LogAppEvent(const std::string& name, float value,
                            const std::map<std::string, std::string>& parameters) {
    nlohmann::json params = nlohmann::json::object();
    for (const auto& [k, v] : parameters) params[k] = v;
    nlohmann::json line = {
        {"event", name},
        {"value", value},
        {"params", params},
        {"ts", MeasurementService::isoTimestamp(std::chrono::system_clock::now())}};
    std::error_code ec;
    std::filesystem::create_directories(folder(), ec);
    std::ofstream out(folder() / "app_events.jsonl", std::ios::app);
    // Indent -1 keeps each event on one line, and invalid UTF-8 is replaced instead of making
    // dump() throw.
    out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    if (!out) spdlog::error("social: cannot write the app event log");
}

void SocialSdk::setGraphBaseUrl(std::string url) {
    std::lock_guard<std::mutex> g(lock_);
    graphBase_ = std::move(url);
}

void SocialSdk::setConsentPresenter(ConsentPresenter presenter) {
    std::lock_guard<std::mutex> g(lock_);
    presenter_ = std::move(presenter);
}

void SocialSdk::setConsentPolicy(Consent answer) {
    std::lock_guard<std::mutex> g(lock_);
    policy_ = answer;
}

void SocialSdk::setShareOutcome(ShareResult result) {
    std::lock_guard<std::mutex> g(lock_);
    shareOutcome_ = std::move(result);
}

void SocialSdk::reset() {
    std::lock_guard<std::mutex> g(lock_);
    callbacks_.clear();
    initialized_ = false;
    shareMode_ = ShareDialogMode::Automatic;
    graphBase_.clear();
    graph_.clear();
    presenter_ = nullptr;
    presenterHide_ = nullptr;
    policy_ = Consent::Cancel;
    shareOutcome_ = {};
    // Empties the outer optional, so unlike after LogOut() the next query reads the token file
    // again.
    tokenCache_.reset();
}

}  // namespace platform
