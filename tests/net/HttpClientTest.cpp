// The HTTP client's defaults and failures against loopback servers, plain and TLS.
#include "support/TestServer.hpp"

#include <core/DeviceLanguage.hpp>
#include <core/Flow.hpp>
#include <core/Result.hpp>
#include <core/UiLoop.hpp>
#include <net/AcceptLanguage.hpp>
#include <net/HttpClient.hpp>

#include "TransferFailure.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Failure = net::HttpError::Failure;
using support::ScriptedReply;
using support::TestServer;
using support::Transport;

// What an exchange ended with: the response, or the failure the client classified. Anything
// else escapes the flow and leaves it unended.
struct Outcome {
    // Stays empty until the flow started by getInto reaches its end. The two accessors below then
    // read it as neither a response nor a failure, which is how get() detects an exchange that
    // never ended.
    std::optional<core::Result<net::HttpResponse, net::HttpError>> ended;

    // The response, when the exchange gave one; null otherwise.
    const net::HttpResponse* response() const {
        // Points into the optional itself, so the pointer is valid only while this Outcome lives
        // and is not emplaced again.
        return ended && ended->ok() ? &ended->value() : nullptr;
    }
    // The failure, when the exchange failed; null otherwise.
    const net::HttpError* error() const {
        return ended && !ended->ok() ? &ended->error() : nullptr;
    }
};

// The address and path are taken by value, so they live in the coroutine frame across the
// co_await; callers pass temporaries such as a concatenated address. The result is written through
// `into`, so the caller must keep that Outcome alive until the flow ends.
core::Flow getInto(std::string base, std::string relative, Outcome* into,
                   core::CancelSignal cancel = {}) {
    try {
        // Built inside the try, so an HttpError raised while making the client is recorded the
        // same way as one from the exchange.
        const net::HttpClient client(std::move(base));
        // The awaited result, success or failure, becomes the Outcome's value once the flow
        // resumes.
        into->ended.emplace(co_await client.get(relative, cancel));
    } catch (const net::HttpError& e) {
        // An HttpError that escapes as an exception is stored as the failure side of the same
        // Result. Callers then see one shape for every classified failure.
        into->ended.emplace(core::Failed{e});
    }
}

// The tests change settings of the HTTP client that apply to every client in the process. TearDown
// puts each one back, so the next test starts from a 100 s total timeout, a 15 s connect timeout,
// no test certificates and shared connections.
class HttpClientTest : public ::testing::Test {
protected:
    void TearDown() override {
        core::UiLoop::reset();
        net::HttpClient::setDefaultTimeout(100s);
        net::HttpClient::setDefaultConnectTimeout(15s);
        net::HttpClient::setTrustedCertificatesForTesting(std::nullopt);
        net::HttpClient::setSharedConnections(true);
    }

    // Starts the flow and then drains the UI loop, which resumes the flow when its transfer
    // completes. Only after that is it sound to return the local Outcome the flow writes into.
    static Outcome get(const std::string& base, const std::string& relative = "plants") {
        Outcome outcome;
        getInto(base, relative, &outcome);
        // The 30 s bound keeps a hung exchange from stalling the whole run; a loop that never went
        // idle is reported as a failure.
        EXPECT_TRUE(core::UiLoop::runUntilIdle(30s));
        EXPECT_TRUE(outcome.response() || outcome.error()) << "the exchange never ended";
        return outcome;
    }
    // Gives empty text for a response, so assertion messages can stream it whether or not the
    // exchange failed.
    static std::string messageOf(const Outcome& outcome) {
        return outcome.error() ? outcome.error()->what() : "";
    }

    // A plain-transport server for each test. Tests that need TLS make their own secure server
    // next to it.
    TestServer server;
};

TEST_F(HttpClientTest, EveryRequestAsksForCompressionNamesTheApplicationAndTheLanguage) {
    core::setSpokenLanguages({"en", "de"});
    core::setDeviceLocale("de_DE.UTF-8");
    net::HttpClient::setApplication("PlantRegister", "1.2");
    server.on("", ScriptedReply::json("[]"));
    ASSERT_TRUE(get(server.baseAddress()).response());

    const auto request = server.requests().at(0);
    const auto encodings = request.header("Accept-Encoding").value_or("");
    EXPECT_NE(encodings.find("gzip"), std::string::npos) << encodings;
    EXPECT_NE(encodings.find("deflate"), std::string::npos) << encodings;
    // Brotli is only required when the libcurl linked in reports that it supports it.
    if (curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_BROTLI) {
        EXPECT_NE(encodings.find("br"), std::string::npos) << encodings;
    }
    // rfind from position 0 is a starts-with check; the libcurl version after the slash differs
    // between builds.
    EXPECT_EQ(request.header("User-Agent").value_or("").rfind("PlantRegister/1.2 libcurl/", 0), 0u)
        << request.header("User-Agent").value_or("<none>");
    // With the locale de_DE, the region tag leads, followed by its language and then the other
    // spoken language at falling weights: de-DE, de at 0.9, en at 0.8.
    EXPECT_EQ(request.header("Accept-Language"), "de-DE,de;q=0.9,en;q=0.8");
    // Restored after the request was captured, so later tests do not inherit German as a spoken
    // language.
    core::setSpokenLanguages({"en"});
    EXPECT_EQ(request.header("Cookie"), std::nullopt);
}

TEST_F(HttpClientTest, ACompressedReplyIsDecodedAndBoundedByItsDecodedSize) {
    std::string json = "[";
    for (int i = 0; i < 500; ++i) {
        json += std::string(i ? "," : "") + R"({"name":"Rose )" + std::to_string(i) + R"("})";
    }
    json += "]";
    // The decoded body must match the original whichever chunk size the server writes the
    // compressed reply with.
    for (std::size_t chunk : {0u, 100u}) {
        auto reply = ScriptedReply::json(json);
        reply.gzip = true;
        reply.chunkSize = chunk;
        server.on("rose", reply);
        const auto outcome = get(server.baseAddress(), "roses");
        ASSERT_TRUE(outcome.response()) << messageOf(outcome);
        EXPECT_EQ(outcome.response()->header("Content-Encoding"), "gzip");
        EXPECT_EQ(outcome.response()->body, json) << "chunk size " << chunk;
    }

    // A small download that would unpack past the cap is refused, not unpacked whole.
    auto bomb =
        ScriptedReply::json("[" + std::string(net::HttpClient::defaultMaxBodySize, ' ') + "]");
    bomb.gzip = true;
    server.on("bomb", bomb);
    const auto outcome = get(server.baseAddress(), "bomb");
    ASSERT_TRUE(outcome.error());
    EXPECT_EQ(outcome.error()->failure(), Failure::BrokenReply);
    EXPECT_NE(messageOf(outcome).find("larger than"), std::string::npos) << messageOf(outcome);
}

TEST_F(HttpClientTest, ATrustedCertificateGivesASecureExchangeAndAnUntrustedOneFails) {
    TestServer secure(Transport::Secure);
    secure.on("", ScriptedReply::json(R"([{"name":"Rose"}])"));

    // No certificates are trusted for testing yet, so the secure server's certificate must be
    // rejected as NotTrusted.
    auto outcome = get(secure.baseAddress());
    ASSERT_TRUE(outcome.error()) << "a certificate nobody vouches for was accepted";
    EXPECT_EQ(outcome.error()->failure(), Failure::NotTrusted) << messageOf(outcome);

    net::HttpClient::setTrustedCertificatesForTesting(TestServer::certificateFile());
    outcome = get(secure.baseAddress());
    ASSERT_TRUE(outcome.response()) << messageOf(outcome);
    EXPECT_EQ(outcome.response()->body, R"([{"name":"Rose"}])");

    // TLS spoken to a server that does not speak it.
    server.on("", ScriptedReply::json("[]"));
    // A TLS handshake against the plain server's port fails during the handshake, which is
    // classified as NotSecure rather than NotTrusted.
    outcome = get("https://127.0.0.1:" + std::to_string(server.port()) + "/");
    ASSERT_TRUE(outcome.error());
    EXPECT_EQ(outcome.error()->failure(), Failure::NotSecure) << messageOf(outcome);
}

TEST_F(HttpClientTest, LaterRequestsReuseTheConnectionOfAnEarlierOneUnlessSharingIsOff) {
    // Set before either pass, so the secure server's certificate is trusted; TearDown clears it.
    net::HttpClient::setTrustedCertificatesForTesting(TestServer::certificateFile());
    TestServer secure(Transport::Secure);
    for (auto* target : {&server, &secure}) {
        SCOPED_TRACE(target->baseAddress());
        target->on("", ScriptedReply::json("[]"));
        // Sharing is switched on again at the top of each pass, because the plain pass ends with
        // it off.
        net::HttpClient::setSharedConnections(true);
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(get(target->baseAddress()).response());
        }
        net::HttpClient::setSharedConnections(false);
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(get(target->baseAddress()).response());
        }
        std::vector<std::size_t> connections;
        for (const auto& request : target->requests()) {
            connections.push_back(request.connection);
        }
        // Connections are counted per server from 1. The three shared requests reuse connection 1,
        // and each unshared request opens its own, giving 2 and then 3.
        EXPECT_EQ(connections, (std::vector<std::size_t>{1, 1, 1, 2, 3}));
    }
}

TEST_F(HttpClientTest, EachFailureSaysWhatKindOfThingWentWrong) {
    // Held by a gate that never opens: the reply never comes.
    auto slow = ScriptedReply::json("[]");
    // The gate is never opened, so this reply is held until the client gives up.
    slow.gate = std::make_shared<support::Gate>();
    server.on("slow", slow);
    server.on("loop", ScriptedReply::redirect("/loop"));
    auto broken = ScriptedReply::json(std::string(4000, ' '), 404);
    // The connection is reset after 100 units of a 4000-byte body. The status line has already
    // arrived by then, so the failure still carries 404.
    broken.resetAfter = 100;
    server.on("broken", broken);
    auto longHeader = ScriptedReply::json("[]");
    longHeader.headers.emplace_back("X-Filler", std::string(std::size_t{200} * 1024, 'x'));
    server.on("long-header", longHeader);
    auto headless = ScriptedReply::json("[]");
    // Answers without a status line, so the failure carries status 0.
    headless.headless = true;
    server.on("headless", headless);
    support::UnansweringPort unanswering;

    const struct {
        const char* what;
        std::string base;
        std::string relative;
        Failure failure;
        int status;
    } cases[] = {
        {"nobody listens", "http://127.0.0.1:" + std::to_string(support::closedPort()) + "/",
         "plants", Failure::NoConnection, 0},
        {"the host never answers", "http://127.0.0.1:" + std::to_string(unanswering.port()) + "/",
         "plants", Failure::TookTooLong, 0},
        {"the reply is too slow", server.baseAddress(), "slow", Failure::TookTooLong, 0},
        {"redirects go round", server.baseAddress(), "loop", Failure::TooManyRedirects, 302},
        {"the reply breaks off", server.baseAddress(), "broken", Failure::BrokenReply, 404},
        {"a header line of 200 KB", server.baseAddress(), "long-header", Failure::BrokenReply, 200},
        {"an HTTP/0.9 reply", server.baseAddress(), "headless", Failure::BrokenReply, 0},
    };
    // Connecting has its own, shorter limit: a host that never answers fails at it.
    net::HttpClient::setDefaultConnectTimeout(300ms);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the slow reply gets a 300 ms total limit. The host that never answers keeps 100 s,
        // so it can only fail at the 300 ms connect limit set above.
        net::HttpClient::setDefaultTimeout(
            c.failure == Failure::TookTooLong && c.relative == "slow" ? 300ms : 100s);
        const auto outcome = get(c.base, c.relative);
        ASSERT_TRUE(outcome.error());
        EXPECT_EQ(outcome.error()->failure(), c.failure) << messageOf(outcome);
        // Status is 0 where no status line was read. For the redirect loop it is the last status
        // seen, 302.
        EXPECT_EQ(outcome.error()->status(), c.status);
        EXPECT_FALSE(messageOf(outcome).empty());
    }
}

// Every code an HTTP or HTTPS transfer can end with is one of the kinds a person is told of;
// only faults of the device's own request (and codes of other protocols) are left to the general
// words.
// A cancelled transfer is taken off the network thread: the server sees its connection closed
// while the reply is held, the wait fails at once as cancelled, and the client goes on.
TEST_F(HttpClientTest, ACancelledTransferIsAbandonedAndItsWaitFailsAsCancelled) {
    // A server of its own, separate from the fixture's member.
    TestServer server;
    auto held = ScriptedReply::json("[]");
    held.gate = std::make_shared<support::Gate>();
    server.on("held", held);
    server.on("fast", ScriptedReply::json("[1]"));
    core::CancelSignal cancel;
    Outcome outcome;
    getInto(server.baseAddress(), "held", &outcome, cancel);
    // Waiting until the server has the request means the cancel hits a transfer already in flight,
    // not one that was never sent.
    ASSERT_TRUE(server.waitForRequests(1));
    cancel.raise();
    // The server must see the connection closed while the reply is still held behind the gate.
    ASSERT_TRUE(server.waitForAbandoned(1));
    // Drained only after the cancel, so the flow resumes with the Cancelled failure.
    EXPECT_TRUE(core::UiLoop::runUntilIdle(20s));
    EXPECT_FALSE(outcome.response());
    ASSERT_TRUE(outcome.error());
    EXPECT_EQ(outcome.error()->failure(), Failure::Cancelled);
    // Only the held request was dropped.
    EXPECT_EQ(server.abandoned(), std::vector<std::string>{"/held"});

    // Cancelling one that has ended changes nothing.
    core::CancelSignal late;
    Outcome next;
    getInto(server.baseAddress(), "fast", &next, late);
    EXPECT_TRUE(core::UiLoop::runUntilIdle(20s));
    // Raised after the flow has already stored its response, so the stored response must stay as
    // it is.
    late.raise();
    ASSERT_TRUE(next.response()) << (next.error() ? next.error()->what() : "");
    EXPECT_EQ(next.response()->body, "[1]");
}

// A program may end at any moment, also while its network thread is still loading and starting
// the library; under a sanitizer a race or a use after free at that end fails the run.
TEST(NetworkEndTest, AProgramEndsCleanlyAtEveryStepOfTheNetworkStart) {
    // Pauses from 0 to 20000 µs in steps of 500 give 41 runs, each ending at a later moment of the
    // network start.
    for (int pause = 0; pause <= 20000; pause += 500) {
        const std::string pauseText = std::to_string(pause);
        // posix_spawn takes an array of non-const char pointers, hence the casts; the first
        // argument is also the helper's program name.
        char* const args[] = {const_cast<char*>(ENDS_WHILE_STARTING),
                              const_cast<char*>(pauseText.c_str()), nullptr};
        pid_t child = 0;
        ASSERT_EQ(::posix_spawn(&child, ENDS_WHILE_STARTING, nullptr, nullptr, args, environ), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A crash, a signal or a sanitizer report ending the helper with a nonzero status fails
        // this run; the message gives the pause that caused it.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "ending " << pause << " µs after the first request: status " << status;
    }
}

TEST(TransferFailureTest, EveryCodeATransferCanEndWithHasItsKind) {
    const struct {
        Failure failure;
        std::vector<CURLcode> codes;
    } kinds[] = {
        {Failure::NoConnection,
         {CURLE_COULDNT_RESOLVE_PROXY, CURLE_COULDNT_RESOLVE_HOST, CURLE_COULDNT_CONNECT,
          CURLE_NO_CONNECTION_AVAILABLE, CURLE_PROXY, CURLE_QUIC_CONNECT_ERROR}},
        {Failure::TookTooLong, {CURLE_OPERATION_TIMEDOUT}},
        {Failure::NotTrusted,
         {CURLE_PEER_FAILED_VERIFICATION, CURLE_SSL_ISSUER_ERROR, CURLE_SSL_PINNEDPUBKEYNOTMATCH,
          CURLE_SSL_INVALIDCERTSTATUS}},
        {Failure::NotSecure,
         {CURLE_SSL_CONNECT_ERROR, CURLE_SSL_CERTPROBLEM, CURLE_SSL_CIPHER,
          CURLE_SSL_CACERT_BADFILE, CURLE_SSL_CRL_BADFILE, CURLE_SSL_ENGINE_NOTFOUND,
          CURLE_SSL_ENGINE_SETFAILED, CURLE_SSL_ENGINE_INITFAILED, CURLE_USE_SSL_FAILED,
          CURLE_SSL_SHUTDOWN_FAILED, CURLE_SSL_CLIENTCERT}},
        {Failure::TooManyRedirects, {CURLE_TOO_MANY_REDIRECTS}},
        {Failure::BrokenReply,
         {CURLE_UNSUPPORTED_PROTOCOL, CURLE_URL_MALFORMAT, CURLE_WEIRD_SERVER_REPLY, CURLE_HTTP2,
          CURLE_PARTIAL_FILE, CURLE_WRITE_ERROR, CURLE_OUT_OF_MEMORY, CURLE_GOT_NOTHING,
          CURLE_SEND_ERROR, CURLE_RECV_ERROR, CURLE_BAD_CONTENT_ENCODING, CURLE_FILESIZE_EXCEEDED,
          CURLE_HTTP2_STREAM, CURLE_HTTP3,
          // "a value grew larger than allowed" (a header line, from libcurl 8.6 on)
          static_cast<CURLcode>(100)}},
        {Failure::Other,
         {CURLE_FAILED_INIT, CURLE_NOT_BUILT_IN, CURLE_BAD_FUNCTION_ARGUMENT, CURLE_UNKNOWN_OPTION,
          CURLE_SETOPT_OPTION_SYNTAX, CURLE_INTERFACE_FAILED, CURLE_RECURSIVE_API_CALL,
          CURLE_UNRECOVERABLE_POLL}},
    };
    for (const auto& kind : kinds) {
        for (const auto code : kind.codes) {
            // curl_easy_strerror names the code in the message, so a misclassified code can be
            // read without looking it up.
            EXPECT_EQ(net::detail::failureOf(code), kind.failure)
                << code << " " << curl_easy_strerror(code);
        }
    }
}

TEST_F(HttpClientTest, TheStatusLineGivesTheReasonPhrase) {
    // The status line carries the reason phrase that the response must keep as statusText.
    server.on("", ScriptedReply::page(404, "<html><body>Not here</body></html>"));
    const auto outcome = get(server.baseAddress());
    ASSERT_TRUE(outcome.response());
    EXPECT_EQ(outcome.response()->status, 404);
    EXPECT_EQ(outcome.response()->statusText, "Not Found");
}

} // namespace
