// The connection cache: the second of two GETs over TLS to a loopback HTTPS server, once with
// connections shared between clients (it skips the TCP and TLS handshakes) and once with every
// request making its own connection (the baseline), in turn within each iteration; the ratio
// is the baseline's time over the cached one's.
#include "support/TestServer.hpp"

#include <core/UiLoop.hpp>
#include <net/HttpClient.hpp>

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

support::TestServer& server() {
    static support::TestServer instance(support::Transport::Secure);
    static const bool scripted = [] {
        instance.on("", support::ScriptedReply::json(R"([{"topic":"Pruning"}])"));
        net::HttpClient::setTrustedCertificatesForTesting(support::TestServer::certificateFile());
        return true;
    }();
    (void)scripted;
    return instance;
}

core::Flow getOnce(std::string base, bool* ok) {
    const net::HttpClient client(std::move(base));
    const auto response = co_await client.get("topics");
    *ok = response.status == 200;
}

// One GET through a new client, to its end; its time.
std::chrono::duration<double, std::micro> timedGet(benchmark::State& state) {
    bool ok = false;
    const auto start = Clock::now();
    getOnce(server().baseAddress(), &ok);
    core::UiLoop::runUntilIdle();
    const auto took = Clock::now() - start;
    if (!ok) {
        state.SkipWithError("a request failed");
    }
    return took;
}

void SecondGetOverTls(benchmark::State& state) {
    server();
    std::chrono::duration<double, std::micro> cached{};
    std::chrono::duration<double, std::micro> uncached{};
    for (auto _ : state) {
        net::HttpClient::setSharedConnections(true);
        (void)timedGet(state);
        cached += timedGet(state);

        net::HttpClient::setSharedConnections(false);
        (void)timedGet(state);
        uncached += timedGet(state);
    }
    net::HttpClient::setSharedConnections(true);
    const auto n = static_cast<double>(state.iterations());
    state.counters["cached_us"] = cached.count() / n;
    state.counters["uncached_us"] = uncached.count() / n;
    state.counters["ratio"] = uncached / cached;
}
BENCHMARK(SecondGetOverTls)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
