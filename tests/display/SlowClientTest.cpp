// Clients that hold the screen's connections: slow requests, and floods of clients that reconnect,
// never keep a fresh page out.
#include "DeviceScreenFixtures.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

namespace display_tests {
namespace {
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// A screen with few connections, so that clients holding them are quick to set up.
class SlowClientTest : public DeviceScreenTest {
protected:
    static constexpr std::size_t Slots = 8;
    std::unique_ptr<display::DeviceScreen> limited(std::chrono::milliseconds deadline) {
        return std::make_unique<display::DeviceScreen>(
            display::Settings{.address = "127.0.0.1",
                              .port = 0,
                              .requestDeadline = deadline,
                              .maxConnections = Slots},
            lifecycle());
    }
    static std::string hostOf(const display::DeviceScreen& shown) {
        return "127.0.0.1:" + std::to_string(shown.port());
    }
    static std::string slowStart(const display::DeviceScreen& shown) {
        return "GET /?token=" + shown.token() + " HTTP/1.1\r\nHo";
    }
    json connectTo(const display::DeviceScreen& shown, PageClient& page) {
        EXPECT_EQ(page.open(shown.port(), "/socket?token=" + shown.token(), hostOf(shown),
                            "http://" + hostOf(shown)),
                  101);
        return page.nextState();
    }
};

TEST_F(SlowClientTest, ARequestNotCompleteByItsDeadlineEndsItsConnection) {
    const auto shown = limited(300ms);
    PageClient page;
    connectTo(*shown, page);
    KeptAlive files(shown->port());
    const auto token = "?token=" + shown->token();
    EXPECT_EQ(files.get("/screen.css" + token, hostOf(*shown)), 200);
    SlowClient silent(shown->port(), "");
    SlowClient slow(shown->port(), slowStart(*shown));
    EXPECT_TRUE(runUntil([&] { return silent.closed() && slow.closed(); }, 5s));

    // What showed the token is past its deadline: the open page and the kept-alive connection
    // go on.
    page.statesBeforePong();
    EXPECT_EQ(files.get("/screen.js" + token, hostOf(*shown)), 200);
    EXPECT_EQ(shown->connectedPages(), 1u);
}

TEST_F(SlowClientTest, SlowClientsHoldingEveryConnectionDoNotKeepANewPageOut) {
    const auto shown = limited(30s);
    PageClient page;
    connectTo(*shown, page);
    std::vector<std::unique_ptr<SlowClient>> slow;
    for (std::size_t i = 0; i < Slots; ++i) {
        slow.push_back(std::make_unique<SlowClient>(shown->port(), slowStart(*shown)));
        ASSERT_TRUE(runUntil([&] { return slow.back()->sent(); }));
        runUntil([] { return false; }, 20ms); // the server takes it in
    }
    // Every connection is taken: the open page's and seven slow ones; the eighth slow one made
    // room by closing the oldest.
    EXPECT_TRUE(runUntil([&] { return slow[0]->closed(); }, 2s));
    EXPECT_FALSE(slow[1]->closed());

    EXPECT_EQ(fetch(shown->port(), "/?token=" + shown->token(), hostOf(*shown)), 200);
    EXPECT_TRUE(runUntil([&] { return slow[1]->closed(); }, 2s));
    PageClient another;
    connectTo(*shown, another);
    EXPECT_EQ(shown->connectedPages(), 2u);
    page.statesBeforePong();
    EXPECT_FALSE(slow.back()->closed());
}

// Clients without the token that hold connections and connect again as soon as they are dropped,
// on a thread and a loop of their own, as another program flooding the screen would.
class Flood {
public:
    enum class Kind { Silent, Partial };

    Flood(std::uint16_t port, int clients, Kind kind) : port_(port), kind_(kind) {
        for (int i = 0; i < clients; ++i) {
            clients_.push_back(std::make_unique<Client>(io_));
            connect(*clients_.back());
        }
        thread_ = std::thread([this] { io_.run(); });
    }
    ~Flood() { stop(); }
    Flood(const Flood&) = delete;
    Flood& operator=(const Flood&) = delete;

    void stop() {
        if (thread_.joinable()) {
            stopping_ = true;
            io_.stop();
            thread_.join();
        }
    }
    // Connections the server took and then dropped.
    std::size_t dropped() const { return dropped_; }
    // The longest time the server held one of them.
    std::chrono::milliseconds longestHeld() const { return longest_.load(); }

private:
    struct Client {
        explicit Client(asio::io_context& io) : socket(io) {}
        tcp::socket socket;
        std::string start;
        std::array<char, 256> chunk{};
        std::chrono::steady_clock::time_point since;
    };

    void connect(Client& client) {
        boost::system::error_code ignored;
        client.socket.close(ignored);
        client.socket.async_connect(
            {asio::ip::make_address("127.0.0.1"), port_},
            [this, &client](boost::system::error_code error) {
                if (stopping_) {
                    return;
                }
                if (error) {
                    connect(client);
                    return;
                }
                client.since = std::chrono::steady_clock::now();
                if (kind_ == Kind::Partial) {
                    client.start = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                                   "\r\nUser-Ag";
                    asio::async_write(client.socket, asio::buffer(client.start),
                                      [](boost::system::error_code, std::size_t) {});
                }
                readUntilDropped(client);
            });
    }

    void readUntilDropped(Client& client) {
        client.socket.async_read_some(
            asio::buffer(client.chunk),
            [this, &client](boost::system::error_code error, std::size_t) {
                if (stopping_) {
                    return;
                }
                if (!error) {
                    readUntilDropped(client);
                    return;
                }
                const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - client.since);
                longest_ = std::max(longest_.load(), held);
                ++dropped_;
                connect(client);
            });
    }

    std::uint16_t port_;
    Kind kind_;
    asio::io_context io_;
    std::vector<std::unique_ptr<Client>> clients_;
    std::thread thread_;
    std::atomic<bool> stopping_ = false;
    std::atomic<std::size_t> dropped_ = 0;
    std::atomic<std::chrono::milliseconds> longest_{0ms};
};

TEST_F(SlowClientTest, AFloodOfClientsThatReconnectDoesNotBreakFreshPageLoads) {
    constexpr auto Deadline = 2s;
    const struct {
        const char* what;
        Flood::Kind kind;
    } cases[] = {
        {"clients that send the start of a request", Flood::Kind::Partial},
        {"clients that send nothing", Flood::Kind::Silent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The screen's own number of connections, against twice as many clients.
        display::DeviceScreen shown(
            {.address = "127.0.0.1", .port = 0, .requestDeadline = Deadline}, lifecycle());
        Flood flood(shown.port(), 128, c.kind);
        ASSERT_TRUE(runUntil([&] { return flood.dropped() > 100; }, 5s)) << "the flood reconnects";
        int failed = 0;
        for (int load = 0; load < 10; ++load) {
            // A page load: the page over a fresh connection, then its socket.
            failed +=
                fetch(shown.port(), "/?token=" + shown.token(), hostOf(shown), 20ms) == 200 ? 0 : 1;
        }
        PageClient page;
        EXPECT_EQ(page.open(shown.port(), "/socket?token=" + shown.token(), hostOf(shown),
                            "http://" + hostOf(shown)),
                  101);
        EXPECT_EQ(failed, 0) << "page loads failed";
        flood.stop();
        EXPECT_LT(flood.longestHeld(), Deadline + 500ms) << "the flood is shed within the deadline";
    }
}

} // namespace
} // namespace display_tests
