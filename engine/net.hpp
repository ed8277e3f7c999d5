// HTTP GET over libcurl on worker threads: text and bytes, pictures decoded on the worker,
// and downloads into the persistent data folder. Every transfer has connect and total
// time-outs, a low-speed limit, at most `maxRedirects` redirects, http and https only (also
// after a redirect) and a cap on the body, enforced while it arrives. No handle is shared
// between threads and no transfer uses signals.
//
// A request is started on the main thread and finishes on its worker; the main thread sees
// the outcome by polling isDone() (a routine awaits it with `co_await wait::done(request)`).
// The outcome's fields are written once by the worker before isDone() turns true and never
// after, so reading them once isDone() is true needs no lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace engine::net {

struct Limits {
    long connectTimeoutMs = 5000;
    long totalTimeoutMs = 20000;
    // A transfer slower than this many bytes per second for lowSpeedSeconds is dropped.
    long lowSpeedBytesPerSecond = 32;
    long lowSpeedSeconds = 8;
    long maxRedirects = 5;
    std::size_t maxBodyBytes = 8u << 20;
};

// A decoded picture: 8-bit RGBA rows, top row first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    bool valid() const { return width > 0 && height > 0; }
};

class Request {
  public:
    enum class Kind { Text, Picture, File };

    // True once the transfer has ended, whatever the outcome.
    bool isDone() const { return done_.load(std::memory_order_acquire); }
    // A transport failure: no connection, time-out, too slow, too big, too many redirects, a
    // refused address or scheme, cancelled. An HTTP error status is not one.
    bool isNetworkError() const { return networkError_; }
    // A transport failure or an HTTP status outside 200 to 299.
    bool failed() const { return networkError_ || status_ < 200 || status_ > 299; }
    long status() const { return status_; }
    // Why the transfer failed, for the log; empty when it did not.
    const std::string& error() const { return error_; }
    // The body (any bytes).
    const std::string& text() const { return body_; }
    // Kind::Picture: the decoded picture; invalid when the body is not a picture.
    const Picture& picture() const { return picture_; }
    // Kind::File: where the body was written (only on success).
    const std::filesystem::path& file() const { return file_; }
    const std::string& url() const { return url_; }
    Kind kind() const { return kind_; }

    // Asks the worker to drop the transfer; it then ends as a network error.
    void cancel() { cancel_.store(true, std::memory_order_relaxed); }

  private:
    friend struct Transfer;
    std::string url_;
    Kind kind_ = Kind::Text;
    Limits limits_;
    std::filesystem::path target_;
    std::vector<std::string> headers_;  // "Name: value" lines sent with the request
    bool post_ = false;
    std::string postBody_;
    std::atomic<bool> done_{false};
    std::atomic<bool> cancel_{false};
    bool networkError_ = false;
    long status_ = 0;
    std::string error_;
    std::string body_;
    Picture picture_;
    std::filesystem::path file_;
};

// The limits used when a call gives none; a setting of the running game.
Limits& defaultLimits();

// GET of `url` (http or https); the body is in text().
std::shared_ptr<Request> get(std::string url, const Limits& limits = defaultLimits());
// GET with extra header lines ("Authorization: Bearer ..."); headers are never logged.
std::shared_ptr<Request> get(std::string url, std::vector<std::string> headers,
                             const Limits& limits = defaultLimits());
// POST of `body` with the given content type; the reply's body is in text().
std::shared_ptr<Request> post(std::string url, std::string body, const std::string& contentType,
                              const Limits& limits = defaultLimits());
// GET of a picture, decoded on the worker (PNG, JPEG and the other formats stb_image reads).
std::shared_ptr<Request> getPicture(std::string url, const Limits& limits = defaultLimits());
// GET into `fileName` inside the persistent data folder (a plain name, no folders); written
// to a temporary file and renamed, so a failed download leaves no partial file.
std::shared_ptr<Request> download(std::string url, const std::string& fileName,
                                  const Limits& limits = defaultLimits());

// With the network off every request ends at once as a network error ("offline").
void setOffline(bool offline);
bool offline();

// Transfers still running.
int activeTransfers();
// Cancels every running transfer and waits for its worker.
void shutdown();

}  // namespace engine::net
