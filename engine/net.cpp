/*
 * Runs HTTP transfers on one thread each and hands the outcome back through a shared Request. The
 * public calls end in Transfer::start(), which refuses a request at once or gives it to Workers;
 * run() then performs it with libcurl, and afterBody() decodes or stores the reply. finish() comes
 * last on each path, since its store to done_ is what lets another thread read the results. The
 * offline flag, the default limits, the loaded library and the worker list are shared by the whole
 * process.
 */
#include "engine/net.hpp"

#include <curl/curl.h>
#include <stb_image.h>

#include <functional>
#include <limits>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/app.hpp"
#include "engine/atomic_file.hpp"
#include "engine/shared_library.hpp"

namespace engine::net {

namespace {

// Read when a request starts, so a change does not touch transfers already running.
std::atomic<bool> gOffline{false};

// libcurl, opened and set up by the first transfer: a run that fetches nothing (offline, or
// with no server address set) does not load it and its TLS libraries. `error` says why it
// could not be had.
struct Curl {
    // Each pointer takes its type from the curl header, so calls through it are checked like
    // direct ones. They stay null until bound.
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
    bool ready = false;
    std::string error;
};

// The static is initialised once, even if several threads arrive together, and its outcome is
// kept: after a failed load later calls return the same error without another try.
const Curl& curl() {
    static const Curl loaded = [] {
        Curl c;
        // The library's file name has kept its number through every version of its API.
        static SharedLibrary library("libcurl.so.4");
        // Binding stops at the first function that cannot be had, so `ready` means that the whole
        // table is filled.
        c.ready = library.bind(c.global_init, "curl_global_init") &&
                  library.bind(c.easy_init, "curl_easy_init") &&
                  library.bind(c.easy_setopt, "curl_easy_setopt") &&
                  library.bind(c.easy_perform, "curl_easy_perform") &&
                  library.bind(c.easy_getinfo, "curl_easy_getinfo") &&
                  library.bind(c.easy_cleanup, "curl_easy_cleanup") &&
                  library.bind(c.easy_strerror, "curl_easy_strerror") &&
                  library.bind(c.slist_append, "curl_slist_append") &&
                  library.bind(c.slist_free_all, "curl_slist_free_all");
        if (!c.ready) {
            c.error = "the network library cannot be loaded (" + library.error() + ")";
        } else if (c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            c.ready = false;
            c.error = "the network library cannot be set up";
        }
        return c;
    }();
    return loaded;
}

// The workers of the running transfers; finished ones are joined when the next one starts.
class Workers {
  public:
    // Destroying a std::thread that is still joinable ends the program, so the workers are stopped
    // and joined first.
    ~Workers() { stopAll(); }

    // The thread holds its own reference to the entry, so `finished` stays valid for it even after
    // stopAll() has taken the list. The lock covers both the thread's creation and its entry in
    // the list.
    void start(std::shared_ptr<Request> request, std::function<void()> body) {
        std::lock_guard lock(mutex_);
        reapLocked();
        auto entry = std::make_shared<Entry>();
        entry->request = request;
        entry->thread = std::thread([entry, body = std::move(body)] {
            body();
            entry->finished.store(true, std::memory_order_release);
        });
        entries_.push_back(std::move(entry));
    }

    // A request can report isDone() slightly before it leaves this count, because `finished` is
    // set after the body returns.
    int active() {
        std::lock_guard lock(mutex_);
        reapLocked();
        return static_cast<int>(entries_.size());
    }

    void stopAll() {
        std::list<std::shared_ptr<Entry>> entries;
        {
            // The list is taken out under the lock and joined outside it, so start() and active()
            // are not blocked while workers wind down. Entries added after the swap are left
            // running.
            std::lock_guard lock(mutex_);
            entries.swap(entries_);
        }
        // All are cancelled before the first join, so that they wind down side by side instead of
        // one after another.
        for (auto& e : entries)
            if (auto r = e->request.lock()) r->cancel();
        for (auto& e : entries)
            if (e->thread.joinable()) e->thread.join();
    }

  private:
    struct Entry {
        // Weak, so that an ended entry waiting to be joined does not keep the request and its body
        // in memory.
        std::weak_ptr<Request> request;
        std::thread thread;
        std::atomic<bool> finished{false};
    };
    // Call with mutex_ held. The join is short, as `finished` is the last thing a worker sets.
    void reapLocked() {
        for (auto it = entries_.begin(); it != entries_.end();) {
            if ((*it)->finished.load(std::memory_order_acquire)) {
                (*it)->thread.join();
                it = entries_.erase(it);
            } else {
                ++it;
            }
        }
    }
    std::mutex mutex_;
    std::list<std::shared_ptr<Entry>> entries_;
};

Workers& workers() {
    static Workers w;
    return w;
}

}  // namespace

// Runs one transfer on its worker thread.
struct Transfer {
    // Returning a count other than n makes libcurl abort. The size is tested before appending, so
    // body_ stays within the cap: with a cap of 1000 and 900 bytes held, a chunk of 200 is refused
    // whole.
    static size_t onBody(char* data, size_t size, size_t count, void* user) {
        auto* r = static_cast<Request*>(user);
        const size_t n = size * count;
        if (r->body_.size() + n > r->limits_.maxBodyBytes) {
            r->error_ =
                "the reply is larger than " + std::to_string(r->limits_.maxBodyBytes) + " bytes";
            return 0;  // ends the transfer with a write error
        }
        r->body_.append(data, n);
        return n;
    }

    // A non-zero result makes libcurl abort the transfer. Relaxed order is enough, since the flag
    // guards no other data.
    static int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto* r = static_cast<Request*>(user);
        return r->cancel_.load(std::memory_order_relaxed) ? 1 : 0;
    }

    // Runs on the worker, which alone writes the request's results until finish(). The easy handle
    // is created, used and cleaned up here, so no other thread sees it.
    static void run(Request& r) {
        const Curl& api = engine::net::curl();
        CURL* curl = api.easy_init();
        if (!curl) {
            finish(r, true, "cannot create a transfer");
            return;
        }
        // libcurl writes its message here during the transfer, so the buffer has to outlive the
        // handle.
        char errbuf[CURL_ERROR_SIZE] = {0};
        api.easy_setopt(curl, CURLOPT_URL, r.url_.c_str());
        // Without this libcurl may use signals for time-outs while resolving names, which does not
        // work with several threads.
        api.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        api.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        api.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        api.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        api.easy_setopt(curl, CURLOPT_MAXREDIRS, r.limits_.maxRedirects);
        api.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, r.limits_.connectTimeoutMs);
        api.easy_setopt(curl, CURLOPT_TIMEOUT_MS, r.limits_.totalTimeoutMs);
        api.easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, r.limits_.lowSpeedBytesPerSecond);
        api.easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, r.limits_.lowSpeedSeconds);
        // Ends a transfer early when the server announces too large a length; onBody() covers
        // replies that announce none.
        api.easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                        static_cast<curl_off_t>(r.limits_.maxBodyBytes));
        api.easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
        api.easy_setopt(curl, CURLOPT_WRITEDATA, &r);
        // The progress callback is off by default, and without it cancel() would go unnoticed.
        api.easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        api.easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
        api.easy_setopt(curl, CURLOPT_XFERINFODATA, &r);
        api.easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
        api.easy_setopt(curl, CURLOPT_USERAGENT, "LaneRush");
        curl_slist* headers = nullptr;
        // libcurl keeps a pointer to the list and does not copy it, so it is freed after the
        // transfer.
        for (const auto& h : r.headers_) headers = api.slist_append(headers, h.c_str());
        if (headers) api.easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        if (r.post_) {
            // The body is not copied either and must stay unchanged in postBody_ until the
            // transfer ends. Its size is given explicitly so that zero bytes do not cut it short.
            api.easy_setopt(curl, CURLOPT_POSTFIELDS, r.postBody_.data());
            api.easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                            static_cast<curl_off_t>(r.postBody_.size()));
        }
        const CURLcode rc = api.easy_perform(curl);
        api.slist_free_all(headers);
        long status = 0;
        // Has to be read before the cleanup; it stays 0 when no response arrived.
        api.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        api.easy_cleanup(curl);
        r.status_ = status;
        if (rc != CURLE_OK) {
            // The most specific reason wins: the one onBody() left, then libcurl's detailed
            // message, then its general text for the code. A cancel replaces them all.
            if (r.error_.empty()) r.error_ = *errbuf ? errbuf : api.easy_strerror(rc);
            if (r.cancel_.load()) r.error_ = "cancelled";
            // Drops a partial body so that text() does not pass it off as a reply.
            r.body_.clear();
            finish(r, true, {});
            return;
        }
        // Other statuses keep their body in text(), but an error page is neither decoded nor saved
        // as the file.
        if (r.status_ >= 200 && r.status_ <= 299) afterBody(r);
        finish(r, false, {});
    }

    static void afterBody(Request& r) {
        if (r.kind_ == Request::Kind::Picture) {
            // stb_image takes the length as an int, so a larger body would not survive the cast
            // below.
            if (r.body_.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
                r.error_ = "the picture is too large to decode";
                return;
            }
            int w = 0, h = 0, channels = 0;
            // The final 4 asks for RGBA whatever the file holds; `channels` receives the file's
            // own count.
            stbi_uc* pixels =
                stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(r.body_.data()),
                                      static_cast<int>(r.body_.size()), &w, &h, &channels, 4);
            if (pixels) {
                r.picture_.width = w;
                r.picture_.height = h;
                // The cast makes the product a size_t rather than an int: 100 by 50 pixels are
                // 20000 bytes.
                r.picture_.rgba.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
                stbi_image_free(pixels);
            } else {
                r.error_ = "the reply is not a picture";
            }
        } else if (r.kind_ == Request::Kind::File) {
            std::string why;
            if (engine::writeFileAtomically(r.target_, r.body_, &why)) {
                r.file_ = r.target_;
            } else {
                r.error_ = why;
            }
        }
    }

    // An empty `error` keeps what is already in error_. The release store pairs with the acquire
    // in isDone() and publishes the fields written before it, so nothing may be written to the
    // results afterwards.
    static void finish(Request& r, bool networkError, std::string error) {
        r.networkError_ = networkError;
        if (!error.empty()) r.error_ = std::move(error);
        r.done_.store(true, std::memory_order_release);
    }

    static void refuse(Request& r, std::string url, std::string why) {
        r.url_ = std::move(url);
        r.kind_ = Request::Kind::File;
        finish(r, true, std::move(why));
    }

    // A text GET with header lines, or a POST when `body` is set.
    static std::shared_ptr<Request> startText(std::string url, std::vector<std::string> headers,
                                              std::optional<std::string> body,
                                              const Limits& limits) {
        auto r = std::make_shared<Request>();
        r->headers_ = std::move(headers);
        if (body) {
            r->post_ = true;
            r->postBody_ = std::move(*body);
        }
        return start(std::move(url), Request::Kind::Text, limits, {}, r);
    }

    // Returns a request in every case; a refused one is already done and carries its reason. The
    // limits are copied, so later changes to defaultLimits() do not reach it. A prepared `r`
    // brings its headers and post body along.
    static std::shared_ptr<Request> start(std::string url, Request::Kind kind, const Limits& limits,
                                          std::filesystem::path target,
                                          std::shared_ptr<Request> r = nullptr) {
        if (!r) r = std::make_shared<Request>();
        r->url_ = std::move(url);
        r->kind_ = kind;
        r->limits_ = limits;
        r->target_ = std::move(target);
        if (gOffline.load()) {
            finish(*r, true, "offline");
            return r;
        }
        const bool http = r->url_.rfind("http://", 0) == 0 || r->url_.rfind("https://", 0) == 0;
        if (!http) {
            finish(*r, true, "only http and https addresses are fetched: '" + r->url_ + "'");
            return r;
        }
        // Loads and sets up the library on the calling thread, before a worker can use it.
        if (!curl().ready) {
            finish(*r, true, curl().error);
            return r;
        }
        // The captured pointer keeps the request alive until its worker ends, even if the caller
        // drops it.
        workers().start(r, [r] { run(*r); });
        return r;
    }
};

Limits& defaultLimits() {
    static Limits limits;
    return limits;
}

std::shared_ptr<Request> get(std::string url, const Limits& limits) {
    return Transfer::start(std::move(url), Request::Kind::Text, limits, {});
}

std::shared_ptr<Request> get(std::string url, std::vector<std::string> headers,
                             const Limits& limits) {
    return Transfer::startText(std::move(url), std::move(headers), std::nullopt, limits);
}

// The header replaces the form type that libcurl would send with a post by default.
std::shared_ptr<Request> post(std::string url, std::string body, const std::string& contentType,
                              const Limits& limits) {
    return Transfer::startText(std::move(url), {"Content-Type: " + contentType}, std::move(body),
                               limits);
}

std::shared_ptr<Request> getPicture(std::string url, const Limits& limits) {
    return Transfer::start(std::move(url), Request::Kind::Picture, limits, {});
}

std::shared_ptr<Request> download(std::string url, const std::string& fileName,
                                  const Limits& limits) {
    const std::filesystem::path name(fileName);
    // "." and ".." have no parent path, so they are compared by hand; "a/b.txt" is caught by its
    // parent path.
    if (fileName.empty() || name.has_parent_path() || name.is_absolute() || fileName == "." ||
        fileName == "..") {
        auto r = std::make_shared<Request>();
        Transfer::refuse(*r, std::move(url),
                         "a download goes to a plain file name in the data "
                         "folder, not '" +
                             fileName + "'");
        return r;
    }
    return Transfer::start(std::move(url), Request::Kind::File, limits,
                           engine::Application::persistentDataPath() / name);
}

void setOffline(bool offline) {
    gOffline.store(offline);
}

bool offline() {
    return gOffline.load();
}

int activeTransfers() {
    return workers().active();
}

void shutdown() {
    workers().stopAll();
}

}  // namespace engine::net
