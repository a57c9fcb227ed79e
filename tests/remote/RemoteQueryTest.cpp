/*
 * Tests the remote query layer end to end against a local scripted server: how address parts
 * become a request target, how reply bodies become Plant items or failures with plain words, and
 * where flows resume. Each test scripts replies with server.on and starts a core::Flow that
 * co_awaits remote::query. It then drives core::UiLoop until idle and reduces the reply to a Seen
 * record. The fixture points the service base address at the test server before each test.
 * Afterwards it resets the loop, the base address and the HTTP timeout, so no test leaks its
 * settings into the next.
 */
#include "support/Plants.hpp"
#include "support/TestServer.hpp"

#include <core/Errors.hpp>
#include <core/Flow.hpp>
#include <core/UiLoop.hpp>
#include <net/HttpClient.hpp>
#include <net/Uri.hpp>
#include <remote/RemoteQuery.hpp>
#include <resources/Resources.hpp>

#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using remote::AddressPart;
using support::ScriptedReply;
using namespace std::chrono_literals;

// The record each JSON object of a reply is decoded into; properties() pairs each key the tests
// send with the member it fills.
struct Plant {
    core::Text name;
    core::Text family;
    static const auto& properties() {
        // A function-local static is built once on first call, so the returned reference stays
        // valid for every later decode.
        static const std::array list{core::Property<Plant>{"name", &Plant::name},
                                     core::Property<Plant>{"family", &Plant::family}};
        return list;
    }
};

using PlantReply = remote::Reply<Plant>;

// Suspends at the co_await and writes the reply only when the loop resumes it, so the optional
// must outlive the loop run; it stays empty if the flow is never resumed.
core::Flow queryInto(std::vector<AddressPart> parts, std::optional<PlantReply>* into) {
    *into = co_await remote::query<Plant>(std::move(parts));
}

// What a test reads of a reply: a request failure with its words, an empty or superseded reply,
// or the items with the reply's status.
struct Seen {
    bool error = false;
    bool empty = false;
    // Set for a Superseded failure, which the query gives when its stillWanted callback says the
    // reply is no longer wanted.
    bool late = false;
    std::string words;
    std::vector<Plant> items;
    // Stays 0 for every failure, since only a successful reply carries a status.
    int status = 0;
};

// A success moves its items and status across. A failure sets at most one flag by its kind and
// always copies its words, so a kind other than these three leaves all flags false but still shows
// its message.
Seen seen(PlantReply reply) {
    using Kind = remote::Failure::Kind;
    Seen shown;
    if (reply) {
        shown.items = std::move(reply->items);
        shown.status = reply->status;
        return shown;
    }
    const auto& failure = reply.error();
    shown.error = failure.kind == Kind::Request;
    shown.empty = failure.kind == Kind::EmptyReply;
    shown.late = failure.kind == Kind::Superseded;
    shown.words = failure.words;
    return shown;
}

class RemoteQueryTest : public ::testing::Test {
protected:
    // Every query in the test goes to the local server unless a test sets another base.
    void SetUp() override { remote::setServiceBaseAddressForTesting(server.baseAddress()); }
    // The loop is reset first so flows a test left suspended end before the base address is
    // cleared; the timeout goes back to 100 s because one test shortens it to 300 ms.
    void TearDown() override {
        core::UiLoop::reset();
        remote::setServiceBaseAddressForTesting(std::nullopt);
        net::HttpClient::setDefaultTimeout(100s);
    }

    // Runs one query to its end.
    Seen run(std::vector<AddressPart> parts) {
        std::optional<PlantReply> reply;
        queryInto(std::move(parts), &reply);
        // Fails the test rather than hanging if the loop has not drained within 30 s.
        EXPECT_TRUE(core::UiLoop::runUntilIdle(30s));
        // No network work may remain once the loop is idle: the query has fully ended, not merely
        // resumed its flow.
        EXPECT_EQ(core::UiLoop::outstanding(core::UiLoop::WaitKind::Work), 0);
        if (!reply) {
            ADD_FAILURE() << "the query never completed";
            return {};
        }
        return seen(std::move(*reply));
    }
    // The whole path is one fixed part, so it is not escaped: "topics?tag=x" keeps its '?' and
    // '='.
    Seen runPath(const std::string& path) { return run({AddressPart::fixed(path)}); }

    support::TestServer server;
};

// Values are percent-escaped character by character and fixed texts are not. For example, '&'
// becomes %26, '/' becomes %2F, '%' becomes %25, and 'é' becomes its two UTF-8 bytes %C3%A9. An
// empty value adds nothing after its key.
TEST_F(RemoteQueryTest, ValuesReachTheServiceEscapedAndFixedTextsAsTheyAre) {
    server.on("register", ScriptedReply::json(R"([{"name":"Rose","family":"Rosaceae"}])"));
    auto reply =
        run({AddressPart::fixed(res::SubmitAddressHead), AddressPart::value("Rose & Co?#/{x} y%+é"),
             AddressPart::fixed(res::AddressJoinText), AddressPart::value("Rosaceae"),
             AddressPart::fixed(res::SubmitAddressLink), AddressPart::value("")});
    ASSERT_FALSE(reply.error) << reply.words;
    ASSERT_EQ(reply.items.size(), 1u);
    EXPECT_EQ(reply.items[0].name, "Rose");
    EXPECT_EQ(reply.items[0].family, "Rosaceae");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(server.targets(), std::vector<std::string>{
                                    "/register?tag=Rose%20%26%20Co%3F%23%2F%7Bx%7D%20y%25%2B%C3%A9"
                                    "&family=Rosaceae&nickname="});
}

TEST_F(RemoteQueryTest, AnErrorStatusWithABodyIsDecodedLikeAnyReply) {
    // An error status does not by itself fail a query: a JSON body is decoded, and the reply
    // carries 404, 500 or 503 along with its items.
    for (int status : {200, 404, 500, 503}) {
        server.on("plants", ScriptedReply::json(R"([{"name":"Fern"},{"name":"Moss"}])", status));
        auto reply = runPath("plants");
        ASSERT_FALSE(reply.error) << status << ": " << reply.words;
        EXPECT_EQ(reply.status, status);
        ASSERT_EQ(reply.items.size(), 2u);
        EXPECT_EQ(reply.items[1].name, "Moss");
    }
}

TEST_F(RemoteQueryTest, AnEmptyBodyIsAnEmptyReplyWhateverItsStatusOrCharset) {
    const struct {
        int status;
        std::string body;
        std::string charset;
    } cases[] = {{200, "", ""}, {500, "", ""}, {200, "", "klingon"}, {200, "\xEF\xBB\xBF", ""}};
    for (const auto& c : cases) {
        auto scripted = ScriptedReply::json(c.body, c.status);
        scripted.charset = c.charset;
        server.on("nothing", scripted);
        auto reply = runPath("nothing");
        EXPECT_FALSE(reply.error) << reply.words;
        EXPECT_TRUE(reply.empty) << c.status << " " << c.charset;
    }
}

// Messages name items by 1-based position, so ["Rose"] blames item 1 and the second case blames
// item 2. An unterminated run of nested arrays is still reported by the type of its first item,
// and a body of one space is invalid JSON rather than empty.
TEST_F(RemoteQueryTest, ABodyThatIsNotAnArrayOfObjectsIsAnError) {
    const struct {
        std::string body;
        const char* message;
    } cases[] = {
        {"<html>Service down</html>", "not valid JSON"},
        {R"({"name":"Rose"})", "a JSON object, not a JSON array"},
        {R"(["Rose"])", "item 1 of the reply is a text, not a JSON object"},
        {R"([{"name":"Rose"},"Tulip"])", "item 2 of the reply is a text, not a JSON object"},
        {"[1, 2]", "item 1 of the reply is a number, not a JSON object"},
        {"[" + std::string(100, '['), "item 1 of the reply is an array, not a JSON object"},
        {R"([{"name":{"latin":"Rosa"}}])", "\"name\" holds an object where a text was expected"},
        {" ", "not valid JSON"},
    };
    for (const auto& c : cases) {
        server.on("odd", ScriptedReply::json(c.body));
        auto reply = runPath("odd");
        ASSERT_TRUE(reply.error) << c.body;
        EXPECT_NE(reply.words.find(c.message), std::string::npos)
            << c.body << " gave: " << reply.words;
    }
}

TEST_F(RemoteQueryTest, NoConnectionIsSaidInPlainWordsWithThePlatformsMessage) {
    const auto port = std::to_string(support::closedPort());
    remote::setServiceBaseAddressForTesting("http://127.0.0.1:" + port + "/");
    const auto reply = runPath("topics?tag=x");
    ASSERT_TRUE(reply.error);
    // The transfer layer's own words, naming the address it could not reach.
    const auto plainWords = std::string_view(res::NoConnectionFormat)
                                .substr(0, std::string_view(res::NoConnectionFormat).find('{'));
    ASSERT_TRUE(reply.words.starts_with(plainWords)) << reply.words;
    const auto detail = reply.words.substr(plainWords.size());
    // The detail must name the unreachable host and port.
    EXPECT_NE(detail.find("127.0.0.1"), std::string::npos) << detail;
    EXPECT_NE(detail.find(port), std::string::npos) << detail;
    // Rebuilding the message from the format and the detail proves nothing else was added around
    // the detail.
    EXPECT_EQ(reply.words,
              fmt::format(fmt::runtime(std::string_view(res::NoConnectionFormat)), detail));
}

// Plain words first, for what a person can tell apart: the service was not reached, was slow,
// was not to be trusted, sent the request round, or answered with something unreadable (naming
// its status when that was no success); then the detail of the layer that failed.
TEST_F(RemoteQueryTest, EachKindOfFailureGetsItsOwnPlainWords) {
    // A TLS server whose certificate the client rejects, as the "certificate" case expects.
    support::TestServer secure(support::Transport::Secure);
    secure.on("", ScriptedReply::json("[]"));
    // Held by a gate that never opens: the reply never comes.
    auto slow = ScriptedReply::json("[]");
    slow.gate = std::make_shared<support::Gate>();
    server.on("slow", slow);
    server.on("loop", ScriptedReply::redirect("/loop"));
    server.on("missing", ScriptedReply::page(404, "<html><h1>Not Found</h1></html>"));
    server.on("gateway", ScriptedReply::page(502, "<html><h1>Bad Gateway</h1></html>"));
    server.on("page", ScriptedReply::page(200, "<html>Welcome to our web site</html>"));
    auto latin = ScriptedReply::json("[]");
    latin.charset = "klingon";
    server.on("charset", latin);
    // 2000 bytes are promised under status 500 but the connection resets after 10, so the message
    // names the status and gives no fixed detail.
    auto broken = ScriptedReply::json(std::string(2000, ' '), 500);
    broken.resetAfter = 10;
    server.on("broken", broken);
    // A compressed error page is read like a plain one: its status is named and its body is
    // reported as not JSON.
    auto gzipped = ScriptedReply::page(404, "<html>" + std::string(500, 'x') + "</html>");
    gzipped.gzip = true;
    server.on("zipped", gzipped);

    // Nothing listens on this port, so the connection is refused.
    const auto closed = "http://127.0.0.1:" + std::to_string(support::closedPort()) + "/";
    const struct {
        const char* what;
        std::string base;
        std::vector<AddressPart> parts;
        std::string_view format;
        std::string answered; // the status the message names, when it names one
        const char* detail;
    } cases[] = {
        {"no connection",
         closed,
         {AddressPart::fixed("topics")},
         res::NoConnectionFormat,
         "",
         "127.0.0.1"},
        {"too slow",
         server.baseAddress(),
         {AddressPart::fixed("slow")},
         res::TookTooLongFormat,
         "",
         "timed out"},
        {"redirected round",
         server.baseAddress(),
         {AddressPart::fixed("loop")},
         res::TooManyRedirectsFormat,
         "",
         "redirects"},
        {"untrusted certificate",
         secure.baseAddress(),
         {AddressPart::fixed("topics")},
         res::NotTrustedFormat,
         "",
         "certificate"},
        {"a web server's 404 page",
         server.baseAddress(),
         {AddressPart::fixed("missing")},
         res::UnreadableStatusFormat,
         "404 Not Found",
         "not valid JSON"},
        {"a gateway's 502 page",
         server.baseAddress(),
         {AddressPart::fixed("gateway")},
         res::UnreadableStatusFormat,
         "502 Bad Gateway",
         "not valid JSON"},
        {"a compressed 404 page",
         server.baseAddress(),
         {AddressPart::fixed("zipped")},
         res::UnreadableStatusFormat,
         "404 Not Found",
         "not valid JSON"},
        {"a page that is no JSON",
         server.baseAddress(),
         {AddressPart::fixed("page")},
         res::UnreadableReplyFormat,
         "",
         "not valid JSON"},
        {"an unknown charset",
         server.baseAddress(),
         {AddressPart::fixed("charset")},
         res::UnreadableReplyFormat,
         "",
         "klingon"},
        {"a reply cut off",
         server.baseAddress(),
         {AddressPart::fixed("broken")},
         res::UnreadableStatusFormat,
         "500 Internal Server Error",
         ""},
        {"a plant without a family",
         server.baseAddress(),
         {AddressPart::fixed("topics?family="), AddressPart::value(std::nullopt)},
         res::IncompleteRecordFormat,
         "",
         "lacks its value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The base is set per case because the secure server and the closed port need their own
        // addresses.
        remote::setServiceBaseAddressForTesting(c.base);
        // Only the slow reply meets a short limit; a TLS handshake may take its time.
        net::HttpClient::setDefaultTimeout(c.format == res::TookTooLongFormat ? 300ms : 100s);
        auto reply = run(c.parts);
        ASSERT_TRUE(reply.error);
        const auto message = reply.words;
        EXPECT_TRUE(support::matchesFormat(c.format, message)) << message;
        // Each kind's plain words must open the message before any detail.
        const auto plainWords = c.format.substr(0, c.format.find('{'));
        EXPECT_TRUE(message.starts_with(plainWords)) << message;
        // What the network, the service or the file said keeps its own direction in the
        // sentence, whichever way the sentence runs.
        if (!c.answered.empty()) {
            // The named status is wrapped by res::isolated, so it keeps its own reading direction
            // inside the sentence.
            EXPECT_NE(message.find("answered " + res::isolated(c.answered) + ","),
                      std::string::npos)
                << message;
        }
        // The message must close with U+2069, the Unicode pop-directional-isolate mark, so the
        // trailing detail is isolated too.
        EXPECT_TRUE(message.ends_with("\u2069")) << message;
        EXPECT_NE(message.find(c.detail), std::string::npos) << message;
        // Every kind must still be recognised as a request error by the support helper.
        EXPECT_TRUE(support::isRequestErrorMessage(message));
    }
}

// An empty reply gets exactly res::EmptyReplyText, with no detail appended and no items.
TEST_F(RemoteQueryTest, AnEmptyReplyIsSaidInItsOwnWords) {
    server.on("", ScriptedReply::json(""));
    const auto reply = run({AddressPart::fixed("topics?tag="), AddressPart::value("x")});
    EXPECT_TRUE(reply.empty);
    EXPECT_EQ(reply.words, res::EmptyReplyText);
    EXPECT_TRUE(reply.items.empty());
}

TEST_F(RemoteQueryTest, AConnectionResetInTheMiddleOfTheBodyIsAnError) {
    // 101 objects make a body far longer than the 300 bytes sent before the reset, so the cut
    // always falls mid-array.
    std::string body = "[";
    for (int i = 0; i < 100; ++i) {
        body += R"({"name":"Plant )" + std::to_string(i) + R"("},)";
    }
    body += R"({"name":"last"}])";
    // Both chunk sizes must give an error rather than the items read before the reset.
    for (std::size_t chunk : {0u, 64u}) {
        auto broken = ScriptedReply::json(body);
        broken.chunkSize = chunk;
        broken.resetAfter = 300;
        server.on("broken", broken);
        auto reply = runPath("broken");
        EXPECT_TRUE(reply.error) << "chunk size " << chunk;
    }
}

TEST_F(RemoteQueryTest, ABodyOverTheCapIsAnErrorAndOneAtTheCapIsRead) {
    // The cap is read from the client, and the message below shows it as 16777216 bytes.
    const auto cap = net::HttpClient::defaultMaxBodySize;
    for (std::size_t chunk : {0u, 1u << 20}) {
        // One bracket, cap − 2 spaces and one bracket make exactly cap bytes, which must be
        // accepted as an empty list.
        auto atCap = ScriptedReply::json("[" + std::string(cap - 2, ' ') + "]");
        atCap.chunkSize = chunk;
        server.on("big", atCap);
        auto reply = runPath("big");
        EXPECT_FALSE(reply.error) << reply.words;
        EXPECT_TRUE(reply.items.empty());

        // With cap − 1 spaces the body is cap + 1 bytes, one over, and must fail with the size
        // named.
        auto overCap = ScriptedReply::json("[" + std::string(cap - 1, ' ') + "]");
        overCap.chunkSize = chunk;
        server.on("big", overCap);
        reply = runPath("big");
        ASSERT_TRUE(reply.error) << "chunk size " << chunk;
        EXPECT_NE(reply.words.find("larger than 16777216 bytes"), std::string::npos) << reply.words;
    }
}

TEST_F(RemoteQueryTest, TheBodyIsReadInTheDeclaredCharset) {
    // Read as ISO-8859-1, byte 0xE9 is é and 0xC6 is Æ; the test expects them re-encoded as UTF-8.
    auto latin1 = ScriptedReply::json("[{\"name\":\"Caf\xE9\",\"family\":\"\xC6ther\"}]");
    latin1.charset = "ISO-8859-1";
    server.on("latin", latin1);
    auto reply = runPath("latin");
    ASSERT_FALSE(reply.error) << reply.words;
    ASSERT_EQ(reply.items.size(), 1u);
    EXPECT_EQ(reply.items[0].name, "Café");
    EXPECT_EQ(reply.items[0].family, "Æther");

    auto unknown = ScriptedReply::json("[]");
    unknown.charset = "klingon";
    server.on("unknown", unknown);
    reply = runPath("unknown");
    ASSERT_TRUE(reply.error);
    // An unknown charset fails the query with its name quoted, even though "[]" itself would
    // decode.
    EXPECT_NE(reply.words.find("\"klingon\" is not supported"), std::string::npos);
}

TEST_F(RemoteQueryTest, AChunkedBodyIsReadWhole) {
    auto chunked = ScriptedReply::json(R"([{"name":"Sage"},{"name":"Thyme"},{"name":"Mint"}])");
    // Five-byte chunks split names and separators across chunks, so the items only decode
    // correctly if the body is joined whole first.
    chunked.chunkSize = 5;
    server.on("herbs", chunked);
    auto reply = runPath("herbs");
    ASSERT_FALSE(reply.error) << reply.words;
    ASSERT_EQ(reply.items.size(), 3u);
    EXPECT_EQ(reply.items[2].name, "Mint");
}

TEST_F(RemoteQueryTest, RedirectsAreFollowedUpToABound) {
    server.on("old", ScriptedReply::redirect("/new?from=old"));
    server.on("new", ScriptedReply::json(R"([{"name":"Moved"}])"));
    auto reply = runPath("old");
    ASSERT_FALSE(reply.error) << reply.words;
    ASSERT_EQ(reply.items.size(), 1u);
    EXPECT_EQ(reply.items[0].name, "Moved");
    // The service sees both requests, so the redirect target is followed and its own query text is
    // kept.
    EXPECT_EQ(server.targets(), (std::vector<std::string>{"/old", "/new?from=old"}));

    server.on("loop", ScriptedReply::redirect("/loop"));
    // A redirect to itself would never end, so the bound turns it into an error mentioning
    // redirects.
    reply = runPath("loop");
    ASSERT_TRUE(reply.error);
    EXPECT_NE(reply.words.find("redirects"), std::string::npos) << reply.words;
}

// A missing value makes the record incomplete. The query fails while building its address, which
// requestCount 0 confirms.
TEST_F(RemoteQueryTest, AnAbsentValueFailsBeforeAnythingIsSent) {
    auto reply = run({AddressPart::fixed(res::SecondLevelHead), AddressPart::value("Rose"),
                      AddressPart::fixed(res::AddressJoinText), AddressPart::value(std::nullopt),
                      AddressPart::fixed(res::ConstantLinkText),
                      AddressPart::fixed(res::RequestConstantText)});
    ASSERT_TRUE(reply.error);
    EXPECT_TRUE(support::matchesFormat(res::IncompleteRecordFormat, reply.words)) << reply.words;
    EXPECT_EQ(server.requestCount(), 0u);
}

// A base that is not absolute cannot be resolved against, and the query fails without sending
// anything.
TEST_F(RemoteQueryTest, ABaseAddressThatIsNotAbsoluteIsAnError) {
    remote::setServiceBaseAddressForTesting("plant service");
    auto reply = runPath("topics");
    ASSERT_TRUE(reply.error);
    EXPECT_NE(reply.words.find("not an absolute address"), std::string::npos);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(RemoteQueryTest, AHundredOutstandingQueriesAllCompleteOnTheUiLoop) {
    // Every reply is held until the service has received all the requests.
    auto held = std::make_shared<support::Gate>();
    // Each reply echoes the text after the first '=' of its target, so flow n expects an item
    // named n.
    server.on("count", [held](const std::string& target) {
        auto reply =
            ScriptedReply::json(R"([{"name":")" + target.substr(target.find('=') + 1) + R"("}])");
        reply.gate = held;
        return reply;
    });
    constexpr int count = 100;
    std::vector<std::optional<PlantReply>> replies(count);
    std::vector<std::thread::id> resumedOn(count);
    auto flow = [](int n, std::optional<PlantReply>* into, std::thread::id* on) -> core::Flow {
        std::vector<AddressPart> parts{AddressPart::fixed("count?n="),
                                       AddressPart::value(std::to_string(n))};
        *into = co_await remote::query<Plant>(std::move(parts));
        *on = std::this_thread::get_id();
    };
    for (int n = 0; n < count; ++n) {
        flow(n, &replies[n], &resumedOn[n]);
    }
    // All 100 flows are suspended before the loop has run once.
    EXPECT_EQ(core::UiLoop::outstanding(core::UiLoop::WaitKind::Work), count);
    // Every reply is held by the gate, so this wait only succeeds if all requests are out at the
    // same time rather than one after another.
    ASSERT_TRUE(server.waitForRequests(count)) << "all of them are out at once";
    held->open();
    EXPECT_TRUE(core::UiLoop::runUntilIdle(60s));
    for (int n = 0; n < count; ++n) {
        ASSERT_TRUE(replies[n].has_value()) << n;
        const auto reply = seen(std::move(*replies[n]));
        ASSERT_FALSE(reply.error) << reply.words;
        ASSERT_EQ(reply.items.size(), 1u);
        EXPECT_EQ(reply.items[0].name, std::to_string(n));
        // Every flow must resume on the test's own thread, the one running the UI loop.
        EXPECT_EQ(resumedOn[n], std::this_thread::get_id());
    }
    EXPECT_EQ(server.requestCount(), static_cast<std::size_t>(count));
    EXPECT_EQ(core::UiLoop::outstanding(core::UiLoop::WaitKind::Work), 0);
}

TEST_F(RemoteQueryTest, ALoopResetAbortsWhatIsInFlightAndEndsItsFlows) {
    // Held by a gate that never opens: the reply never comes.
    auto slow = ScriptedReply::json("[]");
    slow.gate = std::make_shared<support::Gate>();
    server.on("slow", slow);
    // Its destructor runs when the flow's coroutine frame is destroyed, which shows the flow has
    // ended even though it never resumed.
    struct Sentinel {
        bool* ended;
        ~Sentinel() { *ended = true; }
    };
    bool ended = false;
    bool resumed = false;
    [](bool* ended, bool* resumed) -> core::Flow {
        Sentinel sentinel{ended};
        std::vector<AddressPart> parts{AddressPart::fixed("slow")};
        (void)co_await remote::query<Plant>(std::move(parts));
        *resumed = true;
    }(&ended, &resumed);
    // The request reaches the server before the reset.
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(core::UiLoop::outstanding(core::UiLoop::WaitKind::Work), 1);
    // The reset must abort the held request and destroy its suspended flow without resuming it:
    // ended becomes true while resumed stays false.
    core::UiLoop::reset();
    EXPECT_EQ(core::UiLoop::outstanding(core::UiLoop::WaitKind::Work), 0);
    EXPECT_TRUE(ended);
    EXPECT_FALSE(resumed);
    // The network layer works again on the fresh loop.
    server.on("fast", ScriptedReply::json(R"([{"name":"again"}])"));
    auto reply = runPath("fast");
    ASSERT_EQ(reply.items.size(), 1u);
}

core::Flow queryWhile(std::vector<AddressPart> parts, const bool* wanted,
                      std::optional<PlantReply>* into, std::thread::id* readOn = nullptr) {
    // The query calls this back to learn whether the reply is still wanted, reading the caller's
    // flag through the pointer.
    std::function<bool()> stillWanted = [wanted] { return *wanted; };
    auto reply = co_await remote::query<Plant>(std::move(parts), std::move(stillWanted));
    // readOn is optional and records the thread the flow resumed on.
    if (readOn) {
        *readOn = std::this_thread::get_id();
    }
    *into = std::move(reply);
}

TEST_F(RemoteQueryTest, AReplyNoLongerWantedIsNotReadAndAWantedOneIsReadOffTheUiThread) {
    // Not JSON: read, it would be an error.
    server.on("late", ScriptedReply::json("<html>gone</html>"));
    server.on("plants", ScriptedReply::json(R"([{"name":"Fern"}])"));
    const struct {
        const char* path;
        bool wanted;
        bool late;
        bool error;
        std::size_t items;
    } cases[] = {
        {"late", false, true, false, 0},
        {"late", true, false, true, 0},
        {"plants", false, true, false, 0},
        {"plants", true, false, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.wanted ? ", wanted" : ", no longer wanted"));
        bool wanted = true;
        std::optional<PlantReply> reply;
        std::thread::id resumedOn;
        queryWhile({AddressPart::fixed(c.path)}, &wanted, &reply, &resumedOn);
        // The flag is changed after the query has started and before the loop runs, yet it still
        // decides the outcome, so it is consulted when the reply arrives.
        wanted = c.wanted; // the choices changed while it was out
        ASSERT_TRUE(core::UiLoop::runUntilIdle(30s));
        ASSERT_TRUE(reply);
        const auto shown = seen(std::move(*reply));
        EXPECT_EQ(shown.late, c.late);
        EXPECT_EQ(shown.error, c.error);
        EXPECT_EQ(shown.items.size(), c.items);
        EXPECT_EQ(resumedOn, std::this_thread::get_id()) << "the flow goes on on the UI thread";
    }
}

TEST_F(RemoteQueryTest, ThePictureAddressEscapesItsValues) {
    EXPECT_EQ(remote::pictureAddress("Rosaceae", "my rose.svg"),
              server.baseAddress() + "Rosaceae/pictures/my%20rose.svg");
    // A '/' inside a value is escaped to %2F, so a family cannot add a path step; an empty name
    // leaves the address ending in "pictures/".
    EXPECT_EQ(remote::pictureAddress("A/B", ""), server.baseAddress() + "A%2FB/pictures/");
    // An absent family throws MissingValueError rather than returning a failure.
    EXPECT_THROW((void)remote::pictureAddress(std::nullopt, "x.svg"), remote::MissingValueError);
    // Names that look like path steps stay names, and resolving keeps them so.
    const struct {
        const char* family;
        const char* name;
        const char* address;
    } steps[] = {
        {"Rosaceae", "..", "Rosaceae/pictures/%2E%2E"},
        {"Rosaceae", ".", "Rosaceae/pictures/%2E"},
        {"..", "..", "%2E%2E/pictures/%2E%2E"},
        {".", "...", "%2E/pictures/..."},
        {"Rosaceae", "..svg", "Rosaceae/pictures/..svg"},
    };
    // "." and ".." are escaped to %2E so resolving against the base does not collapse them; "..."
    // and "..svg" are not dot segments and stay as they are.
    for (const auto& step : steps) {
        const auto address = remote::pictureAddress(step.family, step.name);
        EXPECT_EQ(address, server.baseAddress() + step.address) << step.name;
        EXPECT_EQ(net::resolveReference(server.baseAddress(), step.address), address) << step.name;
    }
    // Without a test base, picture addresses are built on the service base from the resources.
    remote::setServiceBaseAddressForTesting(std::nullopt);
    EXPECT_EQ(remote::pictureAddress("Poaceae", "family.svg"),
              std::string(res::ServiceBaseAddress) + "Poaceae/pictures/family.svg");
}

TEST_F(RemoteQueryTest, TheClientResolvesAgainstABaseWithAPathAndKeepsTheFinalHeaders) {
    auto scripted = ScriptedReply::json("{}");
    scripted.headers.emplace_back("X-Plants", "3");
    server.on("api/plants", scripted);
    // Relative to /api/v1/old, "../plants?moved=1" resolves to /api/plants?moved=1.
    server.on("api/v1/old", ScriptedReply::redirect("../plants?moved=1"));
    std::optional<net::HttpResponse> response;
    [](std::string base, std::optional<net::HttpResponse>* into) -> core::Flow {
        // The base ends in a slash, so "./old" resolves inside api/v1/.
        net::HttpClient client(std::move(base));
        *into = co_await client.get("./old");
    }(server.baseAddress() + "api/v1/", &response);
    ASSERT_TRUE(core::UiLoop::runUntilIdle(30s));
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(server.targets(), (std::vector<std::string>{"/api/v1/old", "/api/plants?moved=1"}));
    EXPECT_EQ(response->status, 200);
    // The lookup is case-insensitive: the header was sent as X-Plants.
    EXPECT_EQ(response->header("x-plants"), "3");
    EXPECT_EQ(response->header("location"), std::nullopt) << "headers of the redirect are gone";
    // The response's address is the final one after the redirect, not the address first asked for.
    EXPECT_EQ(response->address, server.baseAddress() + "api/plants?moved=1");
    EXPECT_EQ(response->text(), "{}");
}

} // namespace
