// The device screen's server: the launch token, the Host and Origin checks, admission, the states
// it sends to every page and the device's own settings.
#include "DeviceScreenFixtures.hpp"

#include <regex>
#include <set>

namespace display_tests {
namespace {

TEST_F(DeviceScreenTest, ThePageAndItsFilesNeedTheLaunchToken) {
    // Changes only the last character, between '0' and '1', so the wrong token has the right
    // length and differs in exactly one place.
    std::string wrong = screen.token();
    wrong.back() = wrong.back() == '0' ? '1' : '0';
    // The uppercased copy checks that the token comparison does not fold case.
    std::string upper = screen.token();
    for (auto& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // Refused: no token, an empty token, one wrong character, a prefix, an extended token, another
    // case, a misspelled parameter name, and a file without the token. Accepted: the token even
    // after another parameter, and the files with it. An unknown path only gets 404 once the token
    // is right.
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
    // Every name a body gives must end with this exact suffix, so it is kept as one string.
    const std::string token = "?token=" + screen.token();
    const auto get = [&](const std::string& target) {
        return replyTo(screen.port(), "GET " + target + " HTTP/1.1\r\nHost: " + host() +
                                          "\r\nConnection: close\r\n\r\n")
            .value_or("");
    };
    // Group 1 captures src and href attribute values in the page, and group 2 captures the module
    // path of a JavaScript import's from clause.
    const std::regex named(R"re((?:src|href)="([^"]*)"|from '([^']*)')re");
    std::set<std::string> served;
    // A depth-first work list seeded with the page; the served set skips paths already fetched, so
    // modules that import each other cannot loop forever.
    std::vector<std::string> waiting{"/"};
    while (!waiting.empty()) {
        const std::string path = waiting.back();
        waiting.pop_back();
        if (!served.insert(path).second) {
            continue;
        }
        const std::string reply = get(path + token);
        const auto split = reply.find("\r\n\r\n");
        // Ends the test at the first file that is not served with 200 or has no end to its
        // headers, since nothing below can be checked without them.
        ASSERT_TRUE(reply.starts_with("HTTP/1.1 200 ") && split != std::string::npos) << path;
        // The head keeps the last header's CRLF, so every header, including the last one, can be
        // found as "\r\n" plus the name plus "\r\n".
        const std::string head = reply.substr(0, split + 2);
        const std::string body = reply.substr(split + 4);
        // The expected kind comes from the path: the page is HTML, a .css file is CSS, and
        // anything else is JavaScript.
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
        // The placeholder must have been replaced with the token in every body served.
        EXPECT_EQ(body.find("__TOKEN__"), std::string::npos) << path;
        for (std::sregex_iterator at(body.begin(), body.end(), named), end; at != end; ++at) {
            // Exactly one of the two groups matched, depending on whether the name came from an
            // attribute or an import.
            std::string target = (*at)[1].matched ? (*at)[1].str() : (*at)[2].str();
            if (target.starts_with("data:")) {
                continue; // inline (the page's icon): nothing is asked of the server
            }
            // A relative "./dom.js?token=…" is reduced to "dom.js?token=…" before it is checked.
            if (target.starts_with("./")) {
                target.erase(0, 2);
            }
            // Every file sits at the root, so a name must have no slash and must end with the full
            // token; "drawing.js?token=abc…" is queued as "/drawing.js".
            ASSERT_TRUE(target.ends_with(token) && target.find('/') == std::string::npos)
                << path << " names " << target;
            waiting.push_back("/" + target.substr(0, target.size() - token.size()));
        }
        // The page itself is covered by the first test; here each file must also be refused
        // without its token and with a token missing its last character.
        if (path != "/") {
            EXPECT_TRUE(get(path).starts_with("HTTP/1.1 403 ")) << path;
            EXPECT_TRUE(get(path + token.substr(0, token.size() - 1)).starts_with("HTTP/1.1 403 "))
                << path;
        }
    }
    // The modules only an import names are among them.
    for (const char* path : {"/screen.css", "/screen.js", "/drawing.js", "/dom.js"}) {
        // These are checked after the walk, so a file only reachable through an import still has
        // to have been found.
        EXPECT_TRUE(served.contains(path)) << path;
    }
}

TEST_F(DeviceScreenTest, EachLaunchHasItsOwnRandomTokenInItsAddress) {
    display::DeviceScreen other({.address = "127.0.0.1", .port = 0}, lifecycle());
    for (const auto* shown : {&screen, &other}) {
        // Each token is 64 lowercase hexadecimal characters, and the address shown for a launch
        // already carries it.
        EXPECT_EQ(shown->token().size(), 64u);
        EXPECT_EQ(shown->token().find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_EQ(shown->address(), "http://127.0.0.1:" + std::to_string(shown->port()) +
                                        "/?token=" + shown->token());
    }
    // Two screens running at the same time differ in both token and port.
    EXPECT_NE(screen.token(), other.token());
    EXPECT_NE(screen.port(), other.port());
}

TEST_F(DeviceScreenTest, OnlyTheServedAddressIsAcceptedAsHost) {
    const auto port = std::to_string(screen.port());
    // The neighbouring port, wrapping 65535 around to 1, so it stays a valid port that differs
    // from the one served.
    const auto other = std::to_string(screen.port() == 65535 ? 1 : screen.port() + 1);
    const struct {
        // Only the exact loopback address with the served port passes; a missing or empty Host,
        // one without a port, another name for the loopback, another port, or a longer name that
        // begins with the right one all get 403.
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
    // The socket request already carries the right Host, so in those cases only the Origin headers
    // vary.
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
    // After each bad request, a normal fetch must still get 200, so one broken connection does not
    // stop the server.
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
    // A fresh client for each case, so a refused handshake leaves nothing behind for the next
    // case.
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
    // The handshake of the page past the limit still succeeds; the refusal arrives afterwards as a
    // WebSocket close carrying a try-again-later code and the reason text.
    ASSERT_EQ(turnedAway.open(screen.port(), withToken("/socket"), host(), origin()), 101);
    EXPECT_EQ(turnedAway.receive(), std::nullopt);
    EXPECT_EQ(turnedAway.closeReason().code, support::TryAgainLater);
    EXPECT_EQ(turnedAway.closeReason().reason, "Too many pages");
    EXPECT_EQ(screen.connectedPages(), PageLimit);

    // Destroying the last client frees a place, and runUntil waits until the server has counted
    // the loss before a new page tries to join.
    pages.pop_back();
    runUntil([&] { return screen.connectedPages() < PageLimit; });
    PageClient later;
    // The newcomer is admitted and gets the start screen at depth 0.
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
    // The start page has one child, a stack, and the named buttons are searched for anywhere below
    // it.
    ASSERT_EQ(top["children"].size(), 1u);
    EXPECT_EQ(top["children"][0]["kind"], "stack");
    for (const std::string name : {"registerButton", "actionButton", "shopButton"}) {
        const json* button = findNamed(top, name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ((*button)["kind"], "button");
        EXPECT_EQ((*button)["enabled"], true);
        // The text each page draws must equal the text of the application's own button.
        EXPECT_EQ((*button)["text"], app.find<toolkit::Button>(name).text());
    }
}

TEST_F(DeviceScreenTest, EveryPageFollowsTheAlertAndOneAnswerClosesItForAll) {
    PageClient first;
    PageClient second;
    connect(first);
    connect(second);
    std::vector<std::size_t> answers;
    // The alert is raised in the application; every page must see it without asking for it.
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

    // Index 1 is "Retry"; the callback gets it exactly once, and both pages then draw no alert.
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
    // The application is active while any page that reported visibility says it is visible.
    PageClient silent; // has not said whether it is shown: it does not count
    connect(first);
    connect(second);
    connect(silent);
    first.send(visibility(true));
    second.send(visibility(false));
    // statesBeforePong only returns once second's ping has been answered, so both visibility
    // messages were handled before the state is checked.
    second.statesBeforePong();
    EXPECT_EQ(app.application().applicationState(), State::Active) << "one page looks";

    first.send(visibility(false));
    auto states = first.statesBeforePong();
    EXPECT_EQ(app.application().applicationState(), State::Background);
    ASSERT_FALSE(states.empty());
    // The pages are told the application went to the background through the foreground flag of the
    // last state.
    EXPECT_EQ(states.back()["foreground"], false);

    {
        // Scoped so that destroying the late page at the end of the block takes away the only
        // visible page.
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
    // Returning from the background presents no extra screen, so the modal depth stays 0.
    EXPECT_EQ(app.modalDepth(), 0u) << "coming back shows the same screen";
}

TEST_F(DeviceScreenTest, TheTextSizeAndAppearanceAreTheDevicesAndEveryPageFollowsThem) {
    // Each setting: the message that chooses it, the member of the state that tells it, its
    // default, two choices and values that are none.
    const struct Setting {
        // type and member build the message, state is the key in the state, initial is the
        // default, chosen and later are two valid values, and bad holds values that must be
        // ignored.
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
    // Per setting: the default on connecting, a choice from one page reaching both, ignored
    // values, a change accepted while an alert is open, and a late page joining with the latest
    // value.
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
        // The change is sent to both pages, including the one that chose it.
        EXPECT_EQ(first.nextState()[setting.state], setting.chosen);
        EXPECT_EQ(second.nextState()[setting.state], setting.chosen);

        // Unknown values and other kinds of value leave the device's choice as it is.
        for (const json& bad : setting.bad) {
            second.send(choose(bad));
        }
        // Neither page gets a state, so none of the bad values changed anything or produced a
        // message.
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
    // Each refused page must be closed with nothing sent, while the page count falls back to the
    // calm page alone, and the calm page still answers its ping.
    for (const auto& c : cases) {
        PageClient refused;
        connect(refused);
        refused.send(c.message);
        EXPECT_EQ(refused.receive(), std::nullopt) << c.why;
        EXPECT_TRUE(runUntil([&] { return screen.connectedPages() == 1; })) << c.why;
        calm.statesBeforePong();
    }
    // Neither refused message presented a screen, so the modal depth is still 0.
    EXPECT_EQ(app.modalDepth(), 0u);
}

} // namespace
} // namespace display_tests
