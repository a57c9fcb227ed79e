// The device screen's server against the real application: the launch token, the Host and Origin
// checks, the states it sends and the touches it takes or drops. The test's own HTTP and
// WebSocket clients run on the UI loop beside the server.
#include "support/AppDriver.hpp"
#include "support/PageState.hpp"
#include "support/ScreenClients.hpp"

#include <core/UiLoop.hpp>
#include <display/DeviceScreen.hpp>
#include <toolkit/Alerts.hpp>
#include <toolkit/Application.hpp>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using nlohmann::json;
using namespace std::chrono_literals;

using support::closesAfter;
using support::fetch;
using support::findNamed;
using support::idOf;
using support::KeptAlive;
using support::PageClient;
using support::replyTo;
using support::runUntil;
using support::SlowClient;
using support::statusOf;
using support::withDefaults;

class DeviceScreenTest : public ::testing::Test {
protected:
    display::Lifecycle lifecycle() {
        return {
            .enterBackground = [this] { app.application().enterBackground(); },
            .enterForeground = [this] { app.application().enterForeground(); },
            .isForeground =
                [this] {
                    return app.application().applicationState() !=
                           ios::UIApplicationState::Background;
                },
            .changeLanguage =
                [this](const std::string& locale) { app.application().changeLanguage(locale); },
        };
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(screen.port()); }
    std::string origin() const { return "http://" + host(); }
    std::string withToken(const std::string& path) const {
        return path + "?token=" + screen.token();
    }
    // A page that opened its socket and drew the first state.
    json connect(PageClient& page) {
        EXPECT_EQ(page.open(screen.port(), withToken("/socket"), host(), origin()), 101);
        return page.nextState();
    }

    support::AppDriver app;
    display::DeviceScreen screen{{.address = "127.0.0.1", .port = 0}, lifecycle()};
};

TEST_F(DeviceScreenTest, ThePageAndItsFilesNeedTheLaunchToken) {
    std::string wrong = screen.token();
    wrong.back() = wrong.back() == '0' ? '1' : '0';
    std::string upper = screen.token();
    for (auto& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const struct {
        std::string target;
        int status;
    } cases[] = {
        {"/", 403},
        {"/?token=", 403},
        {"/?token=" + wrong, 403},
        {"/?token=" + screen.token().substr(1), 403},
        {"/?token=" + screen.token() + "0", 403},
        {"/?token=" + upper, 403},
        {"/?tokens=" + screen.token(), 403},
        {"/screen.js", 403},
        {"/?token=" + screen.token(), 200},
        {"/?size=phone&token=" + screen.token(), 200},
        {"/screen.js?token=" + screen.token(), 200},
        {"/screen.css?token=" + screen.token(), 200},
        {"/elsewhere?token=" + screen.token(), 404},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fetch(screen.port(), c.target, host()), c.status) << c.target;
    }
}

// Follows every file the page names, and every module the modules import, from the page on: each
// must name the others with the token, be served with it as its kind of text, and be refused
// without it. A module left out of the served files, or an import that lost the token, fails.
TEST_F(DeviceScreenTest, EveryFileThePageLoadsIsServedWithTheTokenAndRefusedWithout) {
    const std::string token = "?token=" + screen.token();
    const auto get = [&](const std::string& target) {
        return replyTo(screen.port(), "GET " + target + " HTTP/1.1\r\nHost: " + host() +
                                          "\r\nConnection: close\r\n\r\n")
            .value_or("");
    };
    const std::regex named(R"re((?:src|href)="([^"]*)"|from '([^']*)')re");
    std::set<std::string> served;
    std::vector<std::string> waiting{"/"};
    while (!waiting.empty()) {
        const std::string path = waiting.back();
        waiting.pop_back();
        if (!served.insert(path).second) {
            continue;
        }
        const std::string reply = get(path + token);
        const auto split = reply.find("\r\n\r\n");
        ASSERT_TRUE(reply.starts_with("HTTP/1.1 200 ") && split != std::string::npos) << path;
        const std::string head = reply.substr(0, split + 2);
        const std::string body = reply.substr(split + 4);
        const std::string type = path == "/"              ? "text/html"
                                 : path.ends_with(".css") ? "text/css"
                                                          : "text/javascript";
        EXPECT_NE(head.find("\r\nContent-Type: " + type + "; charset=utf-8\r\n"), std::string::npos)
            << path << "\n"
            << head;
        // Kept by the browser, but asked for again each time with its validator.
        EXPECT_NE(head.find("\r\nCache-Control: no-cache\r\n"), std::string::npos) << path;
        EXPECT_NE(head.find("\r\nETag: \""), std::string::npos) << path;
        EXPECT_NE(head.find("\r\nX-Content-Type-Options: nosniff\r\n"), std::string::npos) << path;
        EXPECT_EQ(body.find("__TOKEN__"), std::string::npos) << path;
        for (std::sregex_iterator at(body.begin(), body.end(), named), end; at != end; ++at) {
            std::string target = (*at)[1].matched ? (*at)[1].str() : (*at)[2].str();
            if (target.starts_with("data:")) {
                continue; // inline (the page's icon): nothing is asked of the server
            }
            if (target.starts_with("./")) {
                target.erase(0, 2);
            }
            ASSERT_TRUE(target.ends_with(token) && target.find('/') == std::string::npos)
                << path << " names " << target;
            waiting.push_back("/" + target.substr(0, target.size() - token.size()));
        }
        if (path != "/") {
            EXPECT_TRUE(get(path).starts_with("HTTP/1.1 403 ")) << path;
            EXPECT_TRUE(get(path + token.substr(0, token.size() - 1)).starts_with("HTTP/1.1 403 "))
                << path;
        }
    }
    // The modules only an import names are among them.
    for (const char* path : {"/screen.css", "/screen.js", "/drawing.js", "/dom.js"}) {
        EXPECT_TRUE(served.contains(path)) << path;
    }
}

TEST_F(DeviceScreenTest, EachLaunchHasItsOwnRandomTokenInItsAddress) {
    display::DeviceScreen other({.address = "127.0.0.1", .port = 0}, lifecycle());
    for (const auto* shown : {&screen, &other}) {
        EXPECT_EQ(shown->token().size(), 64u);
        EXPECT_EQ(shown->token().find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_EQ(shown->address(), "http://127.0.0.1:" + std::to_string(shown->port()) +
                                        "/?token=" + shown->token());
    }
    EXPECT_NE(screen.token(), other.token());
    EXPECT_NE(screen.port(), other.port());
}

TEST_F(DeviceScreenTest, OnlyTheServedAddressIsAcceptedAsHost) {
    const auto port = std::to_string(screen.port());
    const auto other = std::to_string(screen.port() == 65535 ? 1 : screen.port() + 1);
    const struct {
        std::optional<std::string> host;
        int status = 0;
    } cases[] = {
        {"127.0.0.1:" + port, 200},
        {std::nullopt, 403},
        {"", 403},
        {"127.0.0.1", 403},
        {"localhost:" + port, 403},
        {"127.0.0.1:" + other, 403},
        {"attacker.example:" + port, 403},
        {"127.0.0.1:" + port + ".attacker.example", 403},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fetch(screen.port(), withToken("/"), c.host), c.status)
            << c.host.value_or("(none)");
    }
}

TEST_F(DeviceScreenTest, ARequestNamingTwoHostsOrTwoOriginsIsRefused) {
    const std::string right = "Host: " + host() + "\r\n";
    const std::string wrong = "Host: attacker.example\r\n";
    const std::string page = "GET " + withToken("/") + " HTTP/1.1\r\n";
    const std::string socket = "GET " + withToken("/socket") +
                               " HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                               "Sec-WebSocket-Version: 13\r\n" +
                               right;
    const std::string fromPage = "Origin: " + origin() + "\r\n";
    const struct {
        std::string why;
        std::string request;
        int status;
    } cases[] = {
        {"the served host alone", page + right + "Connection: close\r\n\r\n", 200},
        {"the served host first", page + right + wrong + "Connection: close\r\n\r\n", 400},
        {"the served host last", page + wrong + right + "Connection: close\r\n\r\n", 400},
        {"the served host twice", page + right + right + "Connection: close\r\n\r\n", 400},
        {"the page's origin twice", socket + fromPage + fromPage + "\r\n", 400},
        {"another origin after", socket + fromPage + "Origin: http://attacker.example\r\n\r\n",
         400},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(statusOf(screen.port(), c.request), c.status) << c.why;
    }
}

TEST_F(DeviceScreenTest, MalformedRequestsEndTheirConnectionAndServingGoesOn) {
    const std::string head = "GET /?token=" + screen.token() + " HTTP/1.1\r\nHost: " + host();
    const struct {
        std::string why;
        std::string bytes;
    } cases[] = {
        {"no HTTP at all",
         std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) + "\r\n\r\n"},
        {"a header too long",
         head + "\r\nX-Filler: " + std::string(std::size_t{16} * 1024, 'a') + "\r\n\r\n"},
        {"a body on a GET", head + "\r\nContent-Length: 5\r\n\r\nhello"},
        {"a broken length", head + "\r\nContent-Length: -1\r\n\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(closesAfter(screen.port(), c.bytes)) << c.why;
        EXPECT_EQ(fetch(screen.port(), withToken("/"), host()), 200) << "after " << c.why;
    }
}

TEST_F(DeviceScreenTest, TheSocketNeedsTheTokenAndThePagesOwnOrigin) {
    const struct {
        std::string target;
        std::optional<std::string> origin;
        int status;
    } cases[] = {
        {"/socket", origin(), 403},
        {"/socket?token=0123", origin(), 403},
        {withToken("/socket"), std::nullopt, 403},
        {withToken("/socket"), "null", 403},
        {withToken("/socket"), "http://attacker.example", 403},
        {withToken("/socket"), "http://localhost:" + std::to_string(screen.port()), 403},
        {withToken("/socket"), "https://" + host(), 403},
        {withToken("/elsewhere"), origin(), 404},
        {withToken("/socket"), origin(), 101},
    };
    for (const auto& c : cases) {
        PageClient page;
        EXPECT_EQ(page.open(screen.port(), c.target, host(), c.origin), c.status)
            << c.target << " from " << c.origin.value_or("(none)");
    }
}

TEST_F(DeviceScreenTest, APagePastTheLimitIsToldWhyAndGetsInOnceAPlaceIsFree) {
    constexpr std::size_t PageLimit = 32; // as many pages as the device screen shows at once
    std::vector<std::unique_ptr<PageClient>> pages;
    for (std::size_t i = 0; i < PageLimit; ++i) {
        pages.push_back(std::make_unique<PageClient>());
        connect(*pages.back());
    }
    PageClient turnedAway;
    ASSERT_EQ(turnedAway.open(screen.port(), withToken("/socket"), host(), origin()), 101);
    EXPECT_EQ(turnedAway.receive(), std::nullopt);
    EXPECT_EQ(turnedAway.closeReason().code, boost::beast::websocket::close_code::try_again_later);
    EXPECT_EQ(turnedAway.closeReason().reason, "Too many pages");
    EXPECT_EQ(screen.connectedPages(), PageLimit);

    pages.pop_back();
    runUntil([&] { return screen.connectedPages() < PageLimit; });
    PageClient later;
    EXPECT_EQ(connect(later)["depth"], 0);
}

TEST_F(DeviceScreenTest, AConnectingPageGetsTheStartScreenWithNamesAndKinds) {
    PageClient page;
    const json state = connect(page);
    EXPECT_EQ(screen.connectedPages(), 1u);
    EXPECT_EQ(state["depth"], 0);
    EXPECT_TRUE(state["alert"].is_null());
    EXPECT_EQ(state["foreground"], true);
    const json& top = state["page"];
    EXPECT_EQ(top["kind"], "page");
    EXPECT_EQ(top["id"], app.topPage().id());
    ASSERT_EQ(top["children"].size(), 1u);
    EXPECT_EQ(top["children"][0]["kind"], "stack");
    for (const std::string name : {"registerButton", "actionButton", "shopButton"}) {
        const json* button = findNamed(top, name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ((*button)["kind"], "button");
        EXPECT_EQ((*button)["enabled"], true);
        EXPECT_EQ((*button)["text"], app.find<toolkit::Button>(name).text());
    }
}

TEST_F(DeviceScreenTest, EveryPageFollowsTheAlertAndOneAnswerClosesItForAll) {
    PageClient first;
    PageClient second;
    connect(first);
    connect(second);
    std::vector<std::size_t> answers;
    toolkit::AlertCenter::show(
        "Problem", "The plant service did not answer.",
        {{"Cancel", toolkit::AlertButtonRole::Cancel}, {"Retry", toolkit::AlertButtonRole::Accept}},
        [&](std::size_t index) { answers.push_back(index); });
    const auto hasAlert = [](const json& state) { return !state["alert"].is_null(); };
    const json shown = first.stateWhere(hasAlert);
    second.stateWhere(hasAlert);
    const json& alert = shown["alert"];
    EXPECT_EQ(alert["title"], "Problem");
    EXPECT_EQ(alert["message"], "The plant service did not answer.");
    ASSERT_EQ(alert["buttons"].size(), 2u);
    EXPECT_EQ(alert["buttons"][1]["text"], "Retry");
    EXPECT_EQ(alert["buttons"][1]["role"], "accept");

    // An answer that names another alert (a late one from a page that saw an older alert) is
    // not taken for this one.
    second.send(
        json{{"type", "answer"}, {"alert", alert["id"].get<std::uint64_t>() + 1}, {"index", 0}});
    EXPECT_TRUE(second.statesBeforePong().empty());
    EXPECT_TRUE(answers.empty());

    first.send(json{{"type", "answer"}, {"alert", alert["id"]}, {"index", 1}});
    const auto closed = [](const json& state) { return state["alert"].is_null(); };
    first.stateWhere(closed);
    second.stateWhere(closed);
    EXPECT_EQ(answers, std::vector<std::size_t>{1});
    EXPECT_EQ(toolkit::AlertCenter::current(), nullptr);
}

TEST_F(DeviceScreenTest, ThePagesVisibilityDrivesTheLifeCycle) {
    using State = ios::UIApplicationState;
    const auto visibility = [](bool visible) {
        return json{{"type", "visibility"}, {"visible", visible}};
    };
    PageClient first;
    PageClient second;
    PageClient silent; // has not said whether it is shown: it does not count
    connect(first);
    connect(second);
    connect(silent);
    first.send(visibility(true));
    second.send(visibility(false));
    second.statesBeforePong();
    EXPECT_EQ(app.application().applicationState(), State::Active) << "one page looks";

    first.send(visibility(false));
    auto states = first.statesBeforePong();
    EXPECT_EQ(app.application().applicationState(), State::Background);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back()["foreground"], false);

    {
        PageClient late;
        EXPECT_EQ(connect(late)["foreground"], false);
        late.send(visibility(true));
        late.statesBeforePong();
        EXPECT_EQ(app.application().applicationState(), State::Active) << "a page came to look";
    }
    // The page that looked went away; the ones left are hidden.
    EXPECT_TRUE(runUntil([&] { return screen.connectedPages() == 3; }));
    EXPECT_EQ(app.application().applicationState(), State::Background);

    second.send(visibility(true));
    second.statesBeforePong();
    EXPECT_EQ(app.application().applicationState(), State::Active);
    EXPECT_EQ(app.modalDepth(), 0u) << "coming back shows the same screen";
}

TEST_F(DeviceScreenTest, TheTextSizeAndAppearanceAreTheDevicesAndEveryPageFollowsThem) {
    // Each setting: the message that chooses it, the member of the state that tells it, its
    // default, two choices and values that are none.
    const struct Setting {
        std::string type, member, state, initial, chosen, later;
        std::vector<json> bad;
    } settings[] = {
        {"textSize",
         "size",
         "textSize",
         "l",
         "ax5",
         "xs",
         {json("huge"), json(""), json(3), json(nullptr), json("AX5")}},
        {"appearance",
         "appearance",
         "appearance",
         "system",
         "dark",
         "light",
         {json("Dark"), json("auto"), json(""), json(1), json(nullptr)}},
    };
    for (const auto& setting : settings) {
        SCOPED_TRACE(setting.type);
        const auto choose = [&](json value) {
            return json{{"type", setting.type}, {setting.member, std::move(value)}};
        };
        const auto isLater = [&](const json& s) { return s[setting.state] == setting.later; };
        PageClient first;
        PageClient second;
        EXPECT_EQ(connect(first)[setting.state], setting.initial)
            << "a phone starts at its default";
        connect(second);

        first.send(choose(setting.chosen));
        EXPECT_EQ(first.nextState()[setting.state], setting.chosen);
        EXPECT_EQ(second.nextState()[setting.state], setting.chosen);

        // Unknown values and other kinds of value leave the device's choice as it is.
        for (const json& bad : setting.bad) {
            second.send(choose(bad));
        }
        EXPECT_TRUE(second.statesBeforePong().empty());
        EXPECT_TRUE(first.statesBeforePong().empty());

        // Taken while an alert covers the window: it is the device's setting, not a touch.
        toolkit::AlertCenter::show("Problem", "Text", {{"OK", toolkit::AlertButtonRole::Cancel}},
                                   [](std::size_t) {});
        first.stateWhere([](const json& state) { return !state["alert"].is_null(); });
        second.send(choose(setting.later));
        EXPECT_EQ(first.stateWhere(isLater)[setting.state], setting.later);

        PageClient late;
        EXPECT_EQ(connect(late)[setting.state], setting.later) << "a page that joins draws it";
    }
    // One setting chosen keeps the other.
    PageClient page;
    const json state = connect(page);
    EXPECT_EQ(state["textSize"], "xs");
    EXPECT_EQ(state["appearance"], "light");
}

TEST_F(DeviceScreenTest, AMessageTheSocketRefusesClosesOnlyItsOwnSocket) {
    // The WebSocket protocol ends a connection that sends too much or text that is no UTF-8;
    // the page then connects again.
    const struct {
        std::string why;
        std::string message;
    } cases[] = {
        {"oversized",
         json{{"type", "text"}, {"view", 1}, {"text", std::string(std::size_t{64} * 1024, 'x')}}
             .dump()},
        {"invalid UTF-8", "{\"type\":\"text\",\"view\":1,\"text\":\"\xff\xfe\"}"},
    };
    PageClient calm;
    connect(calm);
    for (const auto& c : cases) {
        PageClient refused;
        connect(refused);
        refused.send(c.message);
        EXPECT_EQ(refused.receive(), std::nullopt) << c.why;
        EXPECT_TRUE(runUntil([&] { return screen.connectedPages() == 1; })) << c.why;
        calm.statesBeforePong();
    }
    EXPECT_EQ(app.modalDepth(), 0u);
}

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
        beast::error_code ignored;
        client.socket.close(ignored);
        client.socket.async_connect(
            {asio::ip::make_address("127.0.0.1"), port_}, [this, &client](beast::error_code error) {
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
                                      [](beast::error_code, std::size_t) {});
                }
                readUntilDropped(client);
            });
    }

    void readUntilDropped(Client& client) {
        client.socket.async_read_some(
            asio::buffer(client.chunk), [this, &client](beast::error_code error, std::size_t) {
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

// A page with one of each control a person touches, presented over the start screen.
struct Plant {
    core::Text tag;
    static const auto& properties() {
        static const std::array list{core::Property<Plant>{"tag", &Plant::tag}};
        return list;
    }
};

class Board : public toolkit::Page {
public:
    Board() {
        auto stack = std::make_unique<toolkit::Stack>();
        entry = &named<toolkit::Entry>(*stack, "entry");
        lockedEntry = &named<toolkit::Entry>(*stack, "lockedEntry");
        lockedEntry->setEnabled(false);
        picker = &named<toolkit::Picker>(*stack, "picker");
        lockedPicker = &named<toolkit::Picker>(*stack, "lockedPicker");
        for (auto* each : {picker, lockedPicker}) {
            for (auto item : {"Rosaceae", "Poaceae", "Lamiaceae"}) {
                each->addItem(std::string(item));
            }
        }
        lockedPicker->setEnabled(false);
        button = &named<toolkit::Button>(*stack, "button");
        lockedButton = &named<toolkit::Button>(*stack, "lockedButton");
        lockedButton->setEnabled(false);
        label = &named<toolkit::Label>(*stack, "label");
        list = &named<toolkit::RowList>(*stack, "list");
        list->setRowMaker([] {
            auto cell = std::make_unique<toolkit::RowView>();
            auto tag = std::make_unique<toolkit::Label>();
            tag->bindText("tag");
            cell->setView(std::move(tag));
            return cell;
        });
        list->setItems(toolkit::itemsOf(std::vector<Plant>{{"rose-01"}, {"mint-02"}}));
        for (auto* each : {button, lockedButton}) {
            each->tapped.connect([this](toolkit::View& sender, const toolkit::Tap&) {
                taps.push_back(sender.name());
            });
        }
        list->rowSelected.connect([this](toolkit::View&, const toolkit::RowSelection& args) {
            rows.push_back(args.index);
        });
        setContent(std::move(stack));
    }

    toolkit::Entry* entry;
    toolkit::Entry* lockedEntry;
    toolkit::Picker* picker;
    toolkit::Picker* lockedPicker;
    toolkit::Button* button;
    toolkit::Button* lockedButton;
    toolkit::Label* label;
    toolkit::RowList* list;
    std::vector<std::string> taps;
    std::vector<int> rows;

private:
    template <class V> V& named(toolkit::Stack& stack, std::string name) {
        auto& view = stack.add(std::make_unique<V>());
        view.setName(std::move(name));
        return view;
    }
};

class BoardTest : public DeviceScreenTest {
protected:
    void SetUp() override {
        startScreen = connect(page);
        auto presented = std::make_unique<Board>();
        board = presented.get();
        auto shown = app.window().modalStack().present(std::move(presented));
        app.runUntilIdle();
        ASSERT_TRUE(shown.isDone());
        state = page.stateWhere([](const json& s) { return s["depth"] == 1; });
        page.statesBeforePong(); // nothing else is on its way
    }
    std::uint64_t id(const std::string& name) const { return idOf(state, name); }
    json touch(const std::string& type, const std::string& name, json extra = json::object()) {
        extra["type"] = type;
        extra["view"] = id(name);
        return extra;
    }

    PageClient page;
    json startScreen;
    json state;
    Board* board = nullptr;
};

TEST_F(BoardTest, ThePageShowsEachControlWithItsState) {
    EXPECT_EQ((*findNamed(state["page"], "lockedButton"))["enabled"], false);
    EXPECT_EQ((*findNamed(state["page"], "lockedEntry"))["enabled"], false);
    const json& picker = *findNamed(state["page"], "picker");
    EXPECT_EQ(picker["kind"], "picker");
    EXPECT_EQ(picker["selected"], -1);
    EXPECT_EQ(picker["items"], json({"Rosaceae", "Poaceae", "Lamiaceae"}));
    const json& list = *findNamed(state["page"], "list");
    ASSERT_EQ(list["children"].size(), 2u);
    EXPECT_EQ(list["children"][1]["kind"], "row");
    EXPECT_EQ(list["children"][1]["children"][0]["kind"], "label");
    EXPECT_EQ(list["children"][1]["children"][0]["text"], "mint-02");
}

TEST_F(BoardTest, TouchesBecomeThePersonsActions) {
    page.send(touch("tap", "button"));
    page.send(touch("text", "entry", {{"text", "rose & fern"}}));
    page.send(touch("choose", "picker", {{"index", 2}}));
    page.send(touch("select", "list", {{"index", 1}}));
    const json after = page.stateWhere([](const json& s) {
        const json* list = findNamed(s["page"], "list");
        return list && (*list)["selected"] == 1;
    });
    EXPECT_EQ(board->taps, std::vector<std::string>{"button"});
    EXPECT_EQ(board->entry->text(), "rose & fern");
    EXPECT_TRUE(board->entry->isFocused()) << "typing goes into the focused field";
    EXPECT_EQ(board->picker->selectedIndex(), 2);
    EXPECT_EQ(board->rows, std::vector<int>{1});
    EXPECT_EQ((*findNamed(after["page"], "entry"))["text"], "rose & fern");
    EXPECT_EQ((*findNamed(after["page"], "picker"))["selected"], 2);

    page.send(touch("unfocus", "entry"));
    page.statesBeforePong();
    EXPECT_FALSE(board->entry->isFocused());
}

TEST_F(BoardTest, BadMessagesAreDroppedAndTheApplicationGoesOn) {
    const auto startButton = idOf(startScreen, "registerButton");
    const auto label = id("label");
    const struct {
        std::string why;
        std::string message;
    } cases[] = {
        {"not JSON", "tap registerButton"},
        {"cut off", R"({"type":"tap","view":)"},
        {"an array", "[]"},
        {"a number", "42"},
        {"no kind", "{}"},
        {"kind not a text", R"({"type":5})"},
        {"unknown kind", R"({"type":"shake"})"},
        {"sequence not a number", touch("tap", "button", {{"seq", "1"}}).dump()},
        {"negative sequence", touch("tap", "button", {{"seq", -1}}).dump()},
        {"no view", R"({"type":"tap"})"},
        {"view id as text", json{{"type", "tap"}, {"view", std::to_string(id("button"))}}.dump()},
        {"view id as fraction",
         json{{"type", "tap"}, {"view", static_cast<double>(id("button")) + 0.5}}.dump()},
        {"negative view id", R"({"type":"tap","view":-1})"},
        {"huge view id", R"({"type":"tap","view":18446744073709551615})"},
        {"unknown view", R"({"type":"tap","view":999999999})"},
        {"view under the top page", json{{"type", "tap"}, {"view", startButton}}.dump()},
        {"tap on a label", json{{"type", "tap"}, {"view", label}}.dump()},
        {"tap on a disabled button", touch("tap", "lockedButton").dump()},
        {"text into a disabled entry", touch("text", "lockedEntry", {{"text", "x"}}).dump()},
        {"focus on a disabled entry", touch("focus", "lockedEntry").dump()},
        {"text that is no text", touch("text", "entry", {{"text", 7}}).dump()},
        {"text into a button", touch("text", "button", {{"text", "x"}}).dump()},
        {"choice past the end", touch("choose", "picker", {{"index", 3}}).dump()},
        {"negative choice", touch("choose", "picker", {{"index", -1}}).dump()},
        {"choice beyond int", touch("choose", "picker", {{"index", 4294967296}}).dump()},
        {"choice as text", touch("choose", "picker", {{"index", "1"}}).dump()},
        {"choice without index", touch("choose", "picker").dump()},
        {"choice on a disabled picker", touch("choose", "lockedPicker", {{"index", 0}}).dump()},
        {"choice on a list", touch("choose", "list", {{"index", 0}}).dump()},
        {"row past the end", touch("select", "list", {{"index", 2}}).dump()},
        {"rows of a button", touch("rows", "button", {{"top", 0}, {"count", 5}}).dump()},
        {"rows above the first", touch("rows", "list", {{"top", -1}, {"count", 5}}).dump()},
        {"more rows than a page shows",
         touch("rows", "list", {{"top", 0}, {"count", toolkit::RowList::MaxSeenRows + 1}}).dump()},
        {"rows without a count", touch("rows", "list", {{"top", 3}}).dump()},
        {"answer with no alert", R"({"type":"answer","alert":1,"index":0})"},
        {"visibility not a flag", R"({"type":"visibility","visible":"no"})"},
        {"deeply nested", std::string(2000, '[') + std::string(2000, ']')},
    };
    for (const auto& c : cases) {
        page.send(c.message);
        EXPECT_TRUE(page.statesBeforePong().empty()) << c.why << ": nothing may change";
    }
    EXPECT_TRUE(board->taps.empty());
    EXPECT_TRUE(board->rows.empty());
    EXPECT_EQ(board->entry->text(), "");
    EXPECT_FALSE(board->entry->isFocused());
    EXPECT_EQ(board->picker->selectedIndex(), -1);
    EXPECT_EQ(app.modalDepth(), 1u);
    EXPECT_EQ(toolkit::AlertCenter::current(), nullptr);

    // The same page goes on with good touches.
    page.send(touch("tap", "button"));
    page.statesBeforePong();
    EXPECT_EQ(board->taps, std::vector<std::string>{"button"});
}

TEST_F(BoardTest, AnEscapedLoneSurrogateArrivesAsAReplacementCharacter) {
    // A page of an older script, or another client, may send half a surrogate pair as an escape;
    // the text arrives with U+FFFD in its place instead of being dropped.
    const struct {
        std::string escaped;
        std::string text;
    } cases[] = {
        {R"(a\ud800b)", "a\uFFFDb"},
        {R"(\udc00)", "\uFFFD"},
        {R"(end\uD800)", "end\uFFFD"},
        {R"(\ud800\ud800)", "\uFFFD\uFFFD"},
        {R"(\udc00\ud800 x)", "\uFFFD\uFFFD x"},
        {R"(\ud83c\udf39 rose)", "\U0001F339 rose"},
        {R"(\\ud800)", "\\ud800"},
    };
    const auto entry = std::to_string(id("entry"));
    for (const auto& c : cases) {
        page.send(R"({"type":"text","view":)" + entry + R"(,"text":")" + c.escaped + R"("})");
        page.statesBeforePong();
        EXPECT_EQ(board->entry->text(), c.text) << c.escaped;
    }
}

TEST_F(BoardTest, RandomMessagesNeverHarmTheApplication) {
    // Messages made from the pieces of good ones, put together at random (fixed seed).
    // NOLINTNEXTLINE(cert-msc51-cpp): a fixed seed repeats a failing sequence
    std::mt19937 random(20260106);
    const auto pick = [&](const auto& choices) {
        return choices[std::uniform_int_distribution<std::size_t>(0, choices.size() - 1)(random)];
    };
    const std::vector<std::string> types = {"tap",    "focus",  "unfocus",    "text", "choose",
                                            "select", "answer", "visibility", "ping", "?"};
    const std::vector<std::string> keys = {"view", "index", "text", "alert", "visible", "seq"};
    const std::vector<json> values = {json(id("button")),
                                      json(id("entry")),
                                      json(id("picker")),
                                      json(id("list")),
                                      json(id("lockedButton")),
                                      json(0),
                                      json(-1),
                                      json(1),
                                      json(2),
                                      json(1e300),
                                      json(9007199254740993ULL),
                                      json("x"),
                                      json(true),
                                      json(nullptr),
                                      json::array(),
                                      json::object(),
                                      json(std::string(300, '\\'))};
    for (int round = 0; round < 400; ++round) {
        json message = {{"type", pick(types)}};
        for (int field = 0; field < 3; ++field) {
            message[pick(keys)] = pick(values);
        }
        page.send(message);
        if (round % 50 == 0) {
            page.statesBeforePong();
        }
    }
    page.statesBeforePong();
    EXPECT_EQ(screen.connectedPages(), 1u);
    EXPECT_EQ(app.modalDepth(), 1u);
    EXPECT_TRUE(board->lockedButton->enabled() == false);
}

TEST_F(BoardTest, NothingUnderAnOpenAlertCanBeTouched) {
    std::vector<std::size_t> answers;
    toolkit::AlertCenter::show("Problem", "Choose a family.", {{"OK"}},
                               [&](std::size_t index) { answers.push_back(index); });
    const json shown = page.stateWhere([](const json& s) { return !s["alert"].is_null(); });
    page.send(touch("tap", "button"));
    page.send(json{{"type", "answer"}, {"alert", shown["alert"]["id"]}, {"index", 1}});
    EXPECT_TRUE(page.statesBeforePong().empty());
    EXPECT_TRUE(board->taps.empty());
    EXPECT_TRUE(answers.empty());
    // What a page shows of a list is no touch: a page that joins or grows under the alert draws
    // its rows.
    page.send(touch("rows", "list", {{"top", 1}, {"count", 3}}));
    page.statesBeforePong();
    EXPECT_EQ(board->list->topRow(), 1);

    page.send(json{{"type", "answer"}, {"alert", shown["alert"]["id"]}, {"index", 0}});
    page.stateWhere([](const json& s) { return s["alert"].is_null(); });
    EXPECT_EQ(answers, std::vector<std::size_t>{0});
}

TEST_F(BoardTest, AMessageThatChangesNothingIsAcknowledged) {
    // The page keeps the person's typing until the application has handled it; a message that
    // changed nothing must still be confirmed, or the field would stop following the state.
    page.send(touch("tap", "lockedButton", {{"seq", 41}}));
    auto reply = page.receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["type"], "ack");
    EXPECT_EQ((*reply)["ack"], 41);

    page.send(touch("text", "entry", {{"text", "fern"}, {"seq", 42}}));
    const json next = *page.receive();
    EXPECT_EQ(next["type"], "change");
    EXPECT_EQ(next["ack"], 42);
    // A message that changed nothing, handled before the changes of the one before it went out,
    // is confirmed by those changes: an early confirmation would let the page draw the old text.
    page.send(touch("text", "entry", {{"text", "fir"}, {"seq", 43}}));
    page.send(touch("tap", "lockedButton", {{"seq", 44}}));
    const json after = *page.receive();
    EXPECT_EQ(after["type"], "change");
    EXPECT_GE(after["ack"], 43);
}

std::vector<Plant> plants(int count, const std::string& prefix = "tag-") {
    std::vector<Plant> list;
    list.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        list.push_back({prefix + std::to_string(i)});
    }
    return list;
}

// The text of each row the page draws of the list, by its index.
std::map<int, std::string> drawnRows(const json& state) {
    std::map<int, std::string> rows;
    for (const auto& row : (*findNamed(state["page"], "list"))["children"]) {
        rows[row["index"].get<int>()] = row["children"][0]["text"].get<std::string>();
    }
    return rows;
}

TEST_F(BoardTest, EachChangeCostsWhatChangedHoweverLongTheListAndThePicker) {
    const int many = 100'000;
    board->list->setItems(toolkit::itemsOf(plants(many)));
    for (const auto& plant : plants(many)) {
        board->picker->addItem(plant.tag);
    }
    app.runUntilIdle();
    const json filled = page.nextState();
    const json& list = *findNamed(filled["page"], "list");
    EXPECT_EQ(list["count"], many);
    EXPECT_EQ(list["children"].size(), 2u * toolkit::RowList::DefaultSeenRows)
        << "rows are made around the ones shown only";
    // A picker of so many items is drawn as a list: its count and the items around those shown.
    const json& picker = *findNamed(filled["page"], "picker");
    EXPECT_EQ(picker["asList"], true);
    EXPECT_EQ(picker["count"], many + 3);
    EXPECT_EQ(picker["shown"].size(), 2u * toolkit::Picker::DefaultSeenItems);
    EXPECT_LT(page.changeTexts().back().size(), 20'000u) << "not every item";

    const struct {
        std::string why;
        json touch;
        std::string field; // what the one changed view tells
    } cases[] = {
        {"a keystroke", touch("text", "entry", {{"text", "r"}}), "text"},
        {"another", touch("text", "entry", {{"text", "ro"}}), "text"},
        {"a choice", touch("choose", "picker", {{"index", many}}), "selected"},
        {"a row", touch("select", "list", {{"index", many - 1}}), "selected"},
    };
    for (const auto& c : cases) {
        page.send(c.touch);
        page.nextState();
        ASSERT_FALSE(page.changeTexts().empty());
        const auto& text = page.changeTexts().back();
        EXPECT_LT(text.size(), 200u) << c.why << ": " << text;
        const json views = json::parse(text)["views"];
        ASSERT_EQ(views.size(), 1u) << c.why << ": " << text;
        EXPECT_EQ(views[0]["id"], c.touch["view"]);
        EXPECT_TRUE(views[0].contains(c.field)) << c.why << ": " << text;
    }
    EXPECT_EQ(board->rows, std::vector<int>{many - 1});

    // Scrolling a row on moves one row view to the row that came into sight.
    page.send(touch("rows", "list", {{"top", 50'000}, {"count", 10}}));
    auto rows = drawnRows(page.nextState());
    ASSERT_EQ(rows.size(), 30u);
    EXPECT_EQ(rows.begin()->first, 49'990);
    EXPECT_EQ(rows[50'000], "tag-50000");
    page.send(touch("rows", "list", {{"top", 50'001}, {"count", 10}}));
    rows = drawnRows(page.nextState());
    EXPECT_EQ(rows.begin()->first, 49'991);
    EXPECT_EQ(rows.rbegin()->first, 50'020);
    EXPECT_EQ(rows[50'020], "tag-50020");
    EXPECT_LT(page.changeTexts().back().size(), 300u) << page.changeTexts().back();

    // The open picker scrolls as the list does, and typing finds the next item that starts so.
    const auto shownPicker = [&](const json& touch) {
        page.send(touch);
        return *findNamed(page.nextState()["page"], "picker");
    };
    json shown = shownPicker(touch("rows", "picker", {{"top", 70'000}, {"count", 10}}));
    EXPECT_EQ(shown["shownFrom"], 69'990);
    EXPECT_EQ(shown["shown"].size(), 30u);
    EXPECT_EQ(shown["shown"][10], "tag-69997") << "three fixed items come first";
    shown = shownPicker(touch("seek", "picker", {{"text", "TAG-9999"}, {"from", 0}}));
    EXPECT_EQ(shown["sought"], 10'002);
    EXPECT_EQ(shown["top"], 10'002);
    shown = shownPicker(touch("seek", "picker", {{"text", "tag-9999"}, {"from", 10'003}}));
    EXPECT_EQ(shown["sought"], 99'993) << "the next one from there";
    shown = shownPicker(touch("seek", "picker", {{"text", "no such"}, {"from", 5}}));
    EXPECT_EQ(shown["sought"], -1);
    EXPECT_LT(page.changeTexts().back().size(), 1'000u) << page.changeTexts().back();
}

// Texts of a picker that count the searches asked of them.
class CountedTags final : public toolkit::TextSource {
public:
    std::size_t count() const override { return 10'000; }
    core::Text itemAt(std::size_t index) const override { return "tag-" + std::to_string(index); }
    std::optional<std::size_t> seek(std::string_view prefix, std::size_t from,
                                    std::size_t end) const override {
        ++searches;
        return TextSource::seek(prefix, from, end);
    }
    mutable std::atomic<int> searches = 0;
};

// A page whose socket is used on a thread of its own, so that what it sends piles up in the
// socket while the loop stands still, as it does behind a busy UI thread.
class BurstPage {
public:
    // Runs `work` on the page's thread, running the loop meanwhile when `serve` (the server must
    // answer) or not at all (what is sent waits in the socket).
    void onItsThread(const std::function<void()>& work, bool serve) {
        std::atomic<bool> done = false;
        std::thread thread([&] {
            work();
            done = true;
        });
        if (serve) {
            runUntil([&] { return done.load(); }, 10s);
        }
        thread.join();
    }
    void open(std::uint16_t port, const std::string& target, const std::string& host,
              const std::string& origin) {
        onItsThread(
            [&] {
                ws.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
                // Each message leaves at once, as a browser sends them.
                ws.next_layer().set_option(tcp::no_delay(true));
                ws.set_option(beast::websocket::stream_base::decorator(
                    [origin](beast::websocket::request_type& r) {
                        r.set(beast::http::field::origin, origin);
                    }));
                ws.handshake(host, target);
            },
            true);
        EXPECT_TRUE(nextMessages([](const json& m) { return m["type"] == "state"; }).size());
    }
    void sendAll(const std::vector<json>& messages) {
        onItsThread(
            [&] {
                ws.text(true);
                for (const auto& message : messages) {
                    ws.write(asio::buffer(message.dump()));
                }
            },
            false);
    }
    // The messages up to the first that `last` holds for, that one included.
    std::vector<json> nextMessages(const std::function<bool(const json&)>& last) {
        std::vector<json> read;
        onItsThread(
            [&] {
                beast::error_code failure;
                while (!failure) {
                    beast::flat_buffer buffer;
                    ws.read(buffer, failure);
                    if (!failure) {
                        read.push_back(json::parse(beast::buffers_to_string(buffer.data())));
                        if (last(read.back())) {
                            return;
                        }
                    }
                }
            },
            true);
        return read;
    }

    asio::io_context io;
    beast::websocket::stream<tcp::socket> ws{io};
};

TEST_F(BoardTest, OnlyTheNewestOfRequestsThatCameTogetherIsAnswered) {
    auto tags = std::make_shared<CountedTags>();
    board->picker->setItemSource(tags);
    app.runUntilIdle();
    BurstPage burst;
    burst.open(screen.port(), withToken("/socket"), host(), origin());
    const auto picker = id("picker");
    const auto list = id("list");

    // Fifty keys typed, and the list scrolled ten times, faster than they are answered.
    std::vector<json> sent;
    std::uint64_t seq = 0;
    for (int i = 1; i <= 50; ++i) {
        sent.push_back({{"type", "seek"},
                        {"view", picker},
                        {"text", "tag-" + std::to_string(i * 7)},
                        {"from", 0},
                        {"seq", ++seq}});
        if (i % 5 == 0) {
            sent.push_back(
                {{"type", "rows"}, {"view", list}, {"top", i % 2}, {"count", 1}, {"seq", ++seq}});
        }
    }
    burst.sendAll(sent);
    // Every request is confirmed, those passed over too.
    burst.nextMessages([&](const json& m) { return m.value("ack", std::uint64_t{0}) == seq; });
    EXPECT_EQ(tags->searches.load(), 1) << "only the newest search";
    EXPECT_EQ(board->picker->soughtItem(), 350);
    EXPECT_EQ(board->list->topRow(), 0) << "the newest rows asked";

    // A request alone is answered at once.
    const json alone = {
        {"type", "seek"}, {"view", picker}, {"text", "tag-9"}, {"from", 10}, {"seq", ++seq}};
    burst.sendAll(std::vector<json>{alone});
    burst.nextMessages([&](const json& m) { return m.value("ack", std::uint64_t{0}) == seq; });
    EXPECT_EQ(tags->searches.load(), 2);
    EXPECT_EQ(board->picker->soughtItem(), 90) << "the next from there";
}

TEST_F(BoardTest, APageDrawnFromChangesShowsWhatAPageJoiningNowIsShown) {
    // What the page drew from its first snapshot and every change since, against what a page
    // joining now is shown.
    const auto expectInStep = [&](const std::string& after) {
        app.runUntilIdle();
        page.statesBeforePong();
        PageClient joining;
        json fresh = connect(joining);
        json drawn = page.model();
        drawn["page"] = withDefaults(drawn["page"]);
        json joined = fresh;
        joined["page"] = withDefaults(joined["page"]);
        EXPECT_EQ(json::diff(joined, drawn), json::array()) << "after " << after;
        return fresh;
    };
    board->list->setItems(toolkit::itemsOf(plants(1'000)));
    page.send(touch("rows", "list", {{"top", 400}, {"count", 8}}));
    page.send(touch("text", "entry", {{"text", "rose"}}));
    page.send(touch("choose", "picker", {{"index", 1}}));
    page.send(touch("select", "list", {{"index", 402}}));
    expectInStep("touches");

    board->picker->clearItems();
    board->picker->addItem(std::string("Iridaceae"));
    board->lockedPicker->addItem(std::nullopt);
    board->label->setText("Registered");
    board->label->setTextColor(toolkit::Color{27, 94, 32});
    board->lockedButton->setEnabled(true);
    board->entry->unfocus();
    board->lockedEntry->setPlaceholder("Locked");
    // Other plants, fewer: the rows made show them, and move up to the end.
    board->list->setItems(toolkit::itemsOf(plants(405, "new-")));
    const json fewer = expectInStep("changes of the application");
    EXPECT_EQ(drawnRows(fewer).rbegin()->second, "new-404");
    EXPECT_EQ((*findNamed(fewer["page"], "picker"))["items"], json({"Iridaceae"}));

    board->label->setTextStyle({toolkit::TextSize::Large, true});
    board->list->showRows(10, 12);
    toolkit::AlertCenter::show("Done", "The plant is registered.", {{"OK"}}, [](std::size_t) {});
    const json last = expectInStep("an alert and rows scrolled by the application");
    EXPECT_EQ(drawnRows(last).begin()->first, 0);
    EXPECT_EQ(last["alert"]["message"], "The plant is registered.");
}

TEST_F(BoardTest, APageFarBehindGetsOneSnapshotInsteadOfTheBacklog) {
    PageClient slow;
    slow.shrinkReceiveBuffer();
    connect(slow);
    // Far more than the socket buffers hold: the changes for the page that does not read pile up.
    constexpr int Turns = 600;
    const std::string filler(std::size_t{32} * 1024, 'x');
    for (int turn = 0; turn < Turns; ++turn) {
        board->label->setText(std::to_string(turn) + filler);
        app.runUntilIdle();
    }
    board->label->setText("last");
    app.runUntilIdle();

    int changes = 0;
    int snapshots = 0;
    json drawn;
    for (;;) {
        auto message = slow.receive(2s);
        if (!message) {
            break;
        }
        changes += (*message)["type"] == "change" ? 1 : 0;
        snapshots += (*message)["type"] == "state" ? 1 : 0;
        slow.absorb(*message);
        drawn = slow.model();
        if ((*findNamed(drawn["page"], "label"))["text"] == "last") {
            break;
        }
    }
    EXPECT_EQ(snapshots, 1) << "the backlog was given up for one snapshot";
    EXPECT_LT(changes, Turns);
    PageClient joining;
    json fresh = connect(joining);
    fresh["page"] = withDefaults(fresh["page"]);
    drawn["page"] = withDefaults(drawn["page"]);
    EXPECT_EQ(json::diff(fresh, drawn), json::array()) << "it draws what a page joining now draws";
}

TEST_F(BoardTest, SlowPagesTogetherHoldNoMoreThanTheBudgetHoweverMany) {
    // A window of about half a megabyte, and a budget of four for every page together.
    constexpr std::size_t Budget = std::size_t{4} * 1024 * 1024;
    display::DeviceScreen tight({.address = "127.0.0.1", .port = 0, .queuedBytesLimit = Budget},
                                lifecycle());
    const auto tightHost = "127.0.0.1:" + std::to_string(tight.port());
    const std::string window(std::size_t{512} * 1024, 'e');
    board->lockedEntry->setText(window);
    app.runUntilIdle();
    // Pages on slow links that never read, joining one after another while large changes go out:
    // each falls behind at its own time.
    std::vector<std::unique_ptr<PageClient>> slow;
    std::size_t most = 0;
    const std::string filler(std::size_t{16} * 1024, 'x');
    for (int turn = 0; turn < 1200; ++turn) {
        if (turn % 100 == 0) {
            slow.push_back(std::make_unique<PageClient>());
            slow.back()->shrinkReceiveBuffer();
            ASSERT_EQ(slow.back()->open(tight.port(), "/socket?token=" + tight.token(), tightHost,
                                        "http://" + tightHost),
                      101);
        }
        board->label->setText(std::to_string(turn) + filler);
        app.runUntilIdle();
        most = std::max(most, tight.queuedBytes());
    }
    EXPECT_LE(most, Budget + std::size_t{1024} * 1024)
        << "twelve slow pages held " << most << " bytes";
    EXPECT_LT(tight.connectedPages(), slow.size()) << "the pages furthest behind were closed";

    // A page that connects again draws the window as it is now.
    board->label->setText("last");
    app.runUntilIdle();
    PageClient again;
    ASSERT_EQ(again.open(tight.port(), "/socket?token=" + tight.token(), tightHost,
                         "http://" + tightHost),
              101);
    const json drawn = again.nextState();
    EXPECT_EQ((*findNamed(drawn["page"], "label"))["text"], "last");
    EXPECT_EQ((*findNamed(drawn["page"], "lockedEntry"))["text"], window);
}

TEST_F(BoardTest, TextsGoOutAsValidJsonWhateverTheyHold) {
    const std::string replacement = "\xEF\xBF\xBD";
    const struct {
        std::string why;
        std::string text;
        std::string drawn;
    } cases[] = {
        {"quotes and backslashes", R"(say "hi" \ bye)", R"(say "hi" \ bye)"},
        {"line breaks and tabs", "one\ntwo\r\tthree", "one\ntwo\r\tthree"},
        {"other control characters", std::string("a\x01\x1f\x7f", 4) + std::string(1, '\0'),
         std::string("a\x01\x1f\x7f", 4) + std::string(1, '\0')},
        {"letters beyond ASCII", "Rosa \xC3\xA9glantine \xE2\x80\xA8 \xF0\x9F\x8C\xB9",
         "Rosa \xC3\xA9glantine \xE2\x80\xA8 \xF0\x9F\x8C\xB9"},
        {"a stray byte",
         "a\xFF"
         "b",
         "a" + replacement + "b"},
        {"a cut-off letter", "a\xE2\x82", "a" + replacement + replacement},
        {"a surrogate half", "\xED\xA0\x80", replacement + replacement + replacement},
        {"an overlong slash", "\xC0\xAF", replacement + replacement},
        {"beyond the last letter", "\xF4\x90\x80\x80",
         replacement + replacement + replacement + replacement},
    };
    for (const auto& c : cases) {
        board->label->setText(c.text);
        app.runUntilIdle();
        const json state = page.nextState(); // parsing fails on anything but valid JSON
        EXPECT_EQ((*findNamed(state["page"], "label"))["text"], c.drawn) << c.why;
        PageClient joining;
        EXPECT_EQ((*findNamed(connect(joining)["page"], "label"))["text"], c.drawn) << c.why;
    }
}

} // namespace
