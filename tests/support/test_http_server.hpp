// An HTTP server on 127.0.0.1 inside the test process (cpp-httplib), with the hostile replies
// a client has to survive: a document, a page that is not one, a huge body, a trickle, a
// redirect loop, a redirect to a local file, a 404, a dropped connection and a reply that
// never comes.
#pragma once

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A port on 127.0.0.1 where nothing listens (it was free a moment ago).
inline int closedLocalPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// An HTTP server on 127.0.0.1 run on a thread of its own: add routes to routes(), then start().
// It stops when it goes (or on stop()), waiting for the handlers that are running.
class LocalHttpServer {
  public:
    LocalHttpServer() = default;
    ~LocalHttpServer() { stop(); }
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    httplib::Server& routes() { return server_; }
    // Binds a free port and serves; returns once the server accepts connections.
    void start() {
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void stop() {
        if (!thread_.joinable()) return;
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

  private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

class TestHttpServer {
  public:
    TestHttpServer() {
        httplib::Server& routes = http_.routes();
        routes.Get("/ok", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("ok", "text/plain");
        });
        routes.Get("/config", [this](const httplib::Request&, httplib::Response& res) {
            ++configHits;
            res.set_content(document, "application/json");
        });
        routes.Get("/time.php", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(timeReply, "text/plain");
        });
        routes.Get("/invalid", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><body>Sign in to the hotel network</body></html>", "text/html");
        });
        // 10 MB of garbage, announced.
        routes.Get("/huge", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(10u << 20, 'x'), "application/octet-stream");
        });
        // 10 MB of garbage in chunks, without a length: the cap has to hold while it arrives.
        routes.Get("/huge-chunked", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream",
                                             [this](size_t offset, httplib::DataSink& sink) {
                                                 if (stopping_ || offset >= (10u << 20)) {
                                                     sink.done();
                                                     return true;
                                                 }
                                                 const std::string chunk(64 * 1024, 'y');
                                                 return sink.write(chunk.data(), chunk.size());
                                             });
        });
        // One byte a second.
        routes.Get("/trickle", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider(
                "application/json", [this](size_t offset, httplib::DataSink& sink) {
                    if (offset >= 64 || !waitFor(std::chrono::seconds(1))) {
                        sink.done();
                        return true;
                    }
                    return sink.write("{", 1);
                });
        });
        routes.Get("/loop", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/loop");
        });
        routes.Get("/tofile", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("file:///etc/passwd");
        });
        routes.Get("/tomissing", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/missing");
        });
        // Announces 4000 bytes, sends 10 and closes the connection.
        routes.Get("/drop", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(4000, "application/json",
                                     [](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset == 0) sink.write("{\"Interst", 10);
                                         return offset == 0;
                                     });
        });
        // Headers never come (until the server stops).
        routes.Get("/hang", [this](const httplib::Request&, httplib::Response& res) {
            waitFor(std::chrono::seconds(30));
            res.set_content("late", "text/plain");
        });
        // The install counter and an analytics collector.
        routes.Get("/gamedownload/installcount.php",
                   [this](const httplib::Request& req, httplib::Response& res) {
                       std::lock_guard<std::mutex> g(lock_);
                       installQueries.push_back(req.get_param_value("gamesid"));
                       res.set_content("1", "text/plain");
                   });
        routes.Post("/collect", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> g(lock_);
            collected.push_back(req.body);
            res.set_content("{}", "application/json");
        });
        // Files put in `files` by name; anything else under /files/ is a 404.
        routes.Get(R"(/files/([^/]+))",
                   [this](const httplib::Request& req, httplib::Response& res) {
                       std::lock_guard<std::mutex> g(lock_);
                       const std::string name = req.matches[1];
                       ++fileHits[name];
                       if (auto f = files.find(name); f != files.end()) {
                           res.set_content(f->second, "application/octet-stream");
                       } else {
                           res.status = 404;
                       }
                   });
        http_.start();
    }
    ~TestHttpServer() {
        stopping_ = true;
        http_.stop();
    }
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    std::string url(const std::string& path) const { return http_.url(path); }

    // What "/config" and "/time.php" answer; set before a request is made.
    std::string document = "{}";
    std::string timeReply = "24-12-2026#10:20:30";
    std::atomic<int> configHits{0};

    // Served under /files/<name>, and how often each name was asked for.
    void putFile(const std::string& name, std::string bytes) {
        std::lock_guard<std::mutex> g(lock_);
        files[name] = std::move(bytes);
    }
    void removeFile(const std::string& name) {
        std::lock_guard<std::mutex> g(lock_);
        files.erase(name);
    }
    int hitsOf(const std::string& name) {
        std::lock_guard<std::mutex> g(lock_);
        return fileHits[name];
    }

    // What reached the install counter (its "gamesid" values) and the collector (bodies).
    std::vector<std::string> installs() {
        std::lock_guard<std::mutex> g(lock_);
        return installQueries;
    }
    std::vector<std::string> collectedBodies() {
        std::lock_guard<std::mutex> g(lock_);
        return collected;
    }

  private:
    // Sleeps up to `d`; false when the server is stopping.
    bool waitFor(std::chrono::milliseconds d) {
        const auto until = std::chrono::steady_clock::now() + d;
        while (std::chrono::steady_clock::now() < until) {
            if (stopping_) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return !stopping_;
    }

    std::mutex lock_;
    std::vector<std::string> installQueries;
    std::vector<std::string> collected;
    std::map<std::string, std::string> files;
    std::map<std::string, int> fileHits;
    std::atomic<bool> stopping_{false};
    LocalHttpServer http_;  // last: it stops before the members its handlers use go
};
