/*
 * Sends one counting request and records its success in the preferences, so that later runs skip
 * it. Start launches Initialize only if the setting asks for it; otherwise another caller must.
 * Every way through Initialize ends with isInitialized true, so the flag means finished, not
 * counted.
 */
#include "analytics/track_installs_handler.hpp"

#include <spdlog/spdlog.h>

#include <cctype>

#include "engine/net.hpp"

TrackInstallsHandler* TrackInstallsHandler::Instance = nullptr;

namespace {

constexpr const char* kCountedKey = "CountIncreasedOnInstall";

// Keeps letters, digits and . _ - ~ and writes every other byte as % and two hex digits: '/' is
// 0x2F and becomes %2F.
std::string urlEncode(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The bytes are read as unsigned because isalnum is undefined for negative values, and the
    // shifts need 0 to 255.
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '.' || c == '_' || c == '-' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace

void TrackInstallsHandler::Awake() {
    Instance = this;
}

void TrackInstallsHandler::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void TrackInstallsHandler::Start() {
    if (initializeOnStart) startCoroutine(Initialize());
}

std::string TrackInstallsHandler::CountUrl() const {
    // Works on a copy, so trailing slashes are trimmed for the address while the setting stays as
    // entered.
    std::string base = TrackServer;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base +
           "/gamedownload/installcount.php?gamesid=" + urlEncode(engine::Application::identifier());
}

engine::Routine TrackInstallsHandler::Initialize() {
    // Only the key's presence counts; its text is not compared.
    if (engine::Prefs::hasKey(kCountedKey)) {
        co_await engine::wait::nextFrame();
        isInitialized = true;
        co_return;
    }
    if (TrackServer.empty()) {
        spdlog::debug("install counter: no address; nothing to count");
        // The key is not written here, so a later run with an address set can still count.
        isInitialized = true;
        co_return;
    }
    auto request = engine::net::get(CountUrl());
    co_await engine::wait::done(request);
    if (request->failed()) {
        // A failure leaves the key unset, so the next run tries again.
        spdlog::info("Download count couldn't be increased");
    } else {
        spdlog::info("Download count increased Successfully");
        engine::Prefs::setString(kCountedKey, "Increased");
    }
    isInitialized = true;
}
