// HTTP over libcurl against a server on 127.0.0.1: bodies, statuses, the transport limits
// (body cap, redirects, schemes, time-outs, dropped connections), pictures, downloads into
// the data folder and the offline switch. Time-outs are short so each case stays quick.
#include <gtest/gtest.h>

#include <stb_image_write.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "engine/app.hpp"
#include "engine/net.hpp"
#include "tests/support/temp_store.hpp"
#include "tests/support/test_http_server.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Polls every 2 ms for at most 10 s. A request that never ends is a recorded failure, not a hung
// test run. The check is an EXPECT because ASSERT macros can't be used in a function that returns
// a value, so callers get the request back either way.
std::shared_ptr<engine::net::Request> finished(std::shared_ptr<engine::net::Request> r) {
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (!r->isDone() && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(r->isDone()) << r->url();
    return r;
}

engine::net::Limits quick() {
    engine::net::Limits l;
    l.connectTimeoutMs = 500;
    l.totalTimeoutMs = 1500;
    // Below 32 bytes a second for one second counts as stalled. That covers /trickle with its one
    // byte a second, while the local server's normal replies are far quicker.
    l.lowSpeedBytesPerSecond = 32;
    l.lowSpeedSeconds = 1;
    l.maxBodyBytes = 1u << 20;
    return l;
}

// The offline switch is global to the process, so it is reset before each case. TearDown runs
// before the server member is destroyed, so networking has shut down while the server still
// exists.
class NetTest : public ::testing::Test {
  protected:
    void SetUp() override { engine::net::setOffline(false); }
    void TearDown() override { engine::net::shutdown(); }
    TestHttpServer server;
};

}  // namespace

TEST_F(NetTest, ATextReplyArrivesWithItsStatus) {
    auto r = finished(engine::net::get(server.url("/ok"), quick()));
    EXPECT_FALSE(r->failed());
    EXPECT_EQ(r->status(), 200);
    EXPECT_EQ(r->text(), "ok");
}

TEST_F(NetTest, AnErrorStatusIsNoNetworkError) {
    for (const char* path : {"/missing", "/tomissing"}) {
        SCOPED_TRACE(path);
        auto r = finished(engine::net::get(server.url(path), quick()));
        // A 404 sets failed() but not isNetworkError(): the server did answer. Code that checks
        // only isNetworkError() would take the error page for a good reply.
        EXPECT_FALSE(r->isNetworkError());
        EXPECT_TRUE(r->failed());
        EXPECT_EQ(r->status(), 404);
    }
}

TEST_F(NetTest, HostileRepliesEndAsNetworkErrorsWithinTheirLimits) {
    struct Case {
        const char* path;
        const char* why;
    } cases[] = {
        {"/huge", "announced body over the cap"},
        {"/huge-chunked", "body over the cap while it arrives"},
        {"/trickle", "one byte a second"},
        {"/hang", "no reply"},
        {"/loop", "redirect loop"},
        {"/tofile", "redirect to file://"},
        {"/drop", "connection dropped mid-body"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto start = Clock::now();
        auto r = finished(engine::net::get(server.url(c.path), quick()));
        const auto took = Clock::now() - start;
        EXPECT_TRUE(r->isNetworkError()) << "status " << r->status();
        EXPECT_FALSE(r->error().empty());
        EXPECT_TRUE(r->text().empty()) << "no partial body is handed on";
        // 1500 ms in total plus 1000 ms of slack gives 2.5 s, well under the 10 s finished() would
        // wait. A limit that is not kept shows up here first.
        EXPECT_LT(took, std::chrono::milliseconds(quick().totalTimeoutMs + 1000));
    }
}

TEST_F(NetTest, OnlyHttpAndHttpsAreFetched) {
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://x", "", "jar:x"}) {
        SCOPED_TRACE(url);
        // No finished() here: a refused URL, the empty string included, still yields a request
        // object, and it is already done when get() returns.
        auto r = engine::net::get(url, quick());
        ASSERT_TRUE(r->isDone()) << "refused at once";
        EXPECT_TRUE(r->isNetworkError());
    }
}

TEST_F(NetTest, NothingListeningFailsFast) {
    // A port that was just free: the connection is refused, long before any time-out.
    const int port = closedLocalPort();
    const auto start = Clock::now();
    auto r = finished(engine::net::get("http://127.0.0.1:" + std::to_string(port) + "/", quick()));
    EXPECT_TRUE(r->isNetworkError());
    // 500 + 500 ms, so this passes only when the attempt ends within a second, sooner than the 1.5
    // s total limit.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(quick().connectTimeoutMs + 500));
}

TEST_F(NetTest, OfflineEveryRequestEndsAtOnce) {
    engine::net::setOffline(true);
    auto r = engine::net::get(server.url("/ok"), quick());
    ASSERT_TRUE(r->isDone());
    EXPECT_TRUE(r->isNetworkError());
    EXPECT_EQ(r->error(), "offline");
    // NetTest resets the switch in SetUp, but the NetPicture test has no such set-up and needs it
    // off.
    engine::net::setOffline(false);
}

TEST_F(NetTest, CancellingEndsARunningTransfer) {
    // Default limits, because quick() would end /hang by itself after 1.5 s at the latest. The
    // pause lets the transfer get under way, so that cancel() meets a running one.
    auto r = engine::net::get(server.url("/hang"), engine::net::Limits{});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    r->cancel();
    finished(r);
    EXPECT_TRUE(r->isNetworkError());
    EXPECT_EQ(r->error(), "cancelled");
}

TEST(NetPicture, APictureIsDecodedOnTheWorkerAndABadOneIsReported) {
    TempStore store;
    // A 3x2 PNG served from a file.
    const unsigned char px[3 * 2 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                                         9,   9, 9, 255, 8, 8,   8, 255, 7, 7, 7,   255};
    const auto png = store.folder() / "p.png";
    // The last argument is the row stride: 3 pixels of 4 bytes are 12.
    ASSERT_TRUE(stbi_write_png(png.c_str(), 3, 2, 4, px, 12));
    std::ifstream in(png, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    httplib::Server server;
    server.Get("/p.png", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(bytes, "image/png");
    });
    server.Get("/not.png", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("plain text", "image/png");
    });
    // The port is bound before the thread starts, so the URL can be built here. The handlers
    // capture `bytes` by reference, so it has to outlive the serving thread.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread t([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string base = "http://127.0.0.1:" + std::to_string(port);

    auto good = finished(engine::net::getPicture(base + "/p.png", quick()));
    ASSERT_TRUE(good->picture().valid()) << good->error();
    EXPECT_EQ(good->picture().width, 3);
    EXPECT_EQ(good->picture().height, 2);
    // Byte 5 is the green channel of pixel 1 in the first row. It also fixes the row order: with
    // the rows flipped this byte would be 8.
    EXPECT_EQ(good->picture().rgba[4 + 1], 255);  // the second pixel is green

    auto bad = finished(engine::net::getPicture(base + "/not.png", quick()));
    // The reply claims to be image/png, so the verdict has to come from the bytes and not from the
    // content type.
    EXPECT_FALSE(bad->picture().valid());
    EXPECT_FALSE(bad->error().empty());

    // A download lands in the data folder under its plain name; other names are refused.
    auto file = finished(engine::net::download(base + "/p.png", "vantrel_ad.jpg", quick()));
    EXPECT_EQ(file->file(), engine::Application::persistentDataPath() / "vantrel_ad.jpg");
    std::ifstream saved(file->file(), std::ios::binary);
    EXPECT_EQ(
        std::string((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>()),
        bytes);
    for (const char* name : {"../escape.jpg", "/tmp/abs.jpg", "a/b.jpg", "", ".."}) {
        SCOPED_TRACE(name);
        // Parent steps, absolute paths, subfolders and empty names are turned down before any
        // transfer, hence isDone() straight after the call.
        auto refused = engine::net::download(base + "/p.png", name, quick());
        ASSERT_TRUE(refused->isDone());
        EXPECT_TRUE(refused->isNetworkError());
    }
    // stop() comes before join(), which waits for listen_after_bind() to return. With no fixture
    // here, the test calls shutdown() itself.
    server.stop();
    t.join();
    engine::net::shutdown();
}
