// The remote query against its baselines, in one program: a GET through the procedure beside a
// bare libcurl GET of the same address; the decoding of a large reply beside a plain parse; and
// how late a 1 ms UI-loop timer fires while 100 requests are in flight.
#include "support/TestServer.hpp"

#include <net/Json.hpp>
#include <remote/RemoteQuery.hpp>
#include <toolkit/UiLoop.hpp>

#include <utility>

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Offer {
    toolkit::Text offer, shop, size, price;
    static const auto& properties() {
        static const std::array list{toolkit::Property<Offer>{"offer", &Offer::offer},
                                     toolkit::Property<Offer>{"shop", &Offer::shop},
                                     toolkit::Property<Offer>{"size", &Offer::size},
                                     toolkit::Property<Offer>{"price", &Offer::price}};
        return list;
    }
};

std::string offers(std::size_t count) {
    std::string body = "[";
    for (std::size_t i = 0; i < count; ++i) {
        body += (i ? "," : "");
        body += R"({"offer":"Bypass secateurs )" + std::to_string(i) +
                R"(","shop":"Green Thumb Garden Centre","size":"1 piece","price":"£24.99"})";
    }
    return body + "]";
}

// About 1 KiB of JSON.
const std::string& smallReply() {
    static const std::string body = offers(9);
    return body;
}

support::TestServer& server() {
    static support::TestServer instance;
    static const bool scripted = [] {
        instance.on("offers", support::ScriptedReply::json(smallReply()));
        auto slow = support::ScriptedReply::json(smallReply());
        slow.delay = 50ms;
        instance.on("slow", slow);
        remote::setServiceBaseAddressForTesting(instance.baseAddress());
        return true;
    }();
    (void)scripted;
    return instance;
}

toolkit::Flow queryOnce(std::vector<remote::AddressPart> parts, std::size_t* items) {
    auto reply = co_await remote::query<Offer>(std::move(parts));
    *items += reply.items.size();
}

void RemoteQuery(benchmark::State& state) {
    server();
    std::size_t items = 0;
    for (auto _ : state) {
        queryOnce(
            {remote::AddressPart::fixed("offers?tag="), remote::AddressPart::value("Rose & Co")},
            &items);
        toolkit::UiLoop::runUntilIdle();
    }
    if (items != static_cast<std::size_t>(state.iterations()) * 9) {
        state.SkipWithError("a query failed");
    }
}
BENCHMARK(RemoteQuery)->Unit(benchmark::kMicrosecond);

std::size_t append(char* data, std::size_t size, std::size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

// A bare libcurl GET of the same address: a new handle, so a new connection, as with the client.
bool bareGet(const std::string& address) {
    std::string body;
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &append);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    const bool ok = curl_easy_perform(easy) == CURLE_OK && body == smallReply();
    curl_easy_cleanup(easy);
    return ok;
}

const std::string& bareAddress() {
    static const std::string address = server().baseAddress() + "offers?tag=Rose%20%26%20Co";
    return address;
}

void BareCurlGet(benchmark::State& state) {
    for (auto _ : state) {
        if (!bareGet(bareAddress())) {
            state.SkipWithError("the bare request failed");
        }
    }
}
BENCHMARK(BareCurlGet)->Unit(benchmark::kMicrosecond);

// Both in turn within each iteration, so that both see the same machine: the ratio to read.
void QueryBesideBareGet(benchmark::State& state) {
    std::chrono::duration<double, std::micro> procedure{};
    std::chrono::duration<double, std::micro> bare{};
    std::size_t items = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        queryOnce(
            {remote::AddressPart::fixed("offers?tag="), remote::AddressPart::value("Rose & Co")},
            &items);
        toolkit::UiLoop::runUntilIdle();
        const auto middle = Clock::now();
        if (!bareGet(bareAddress())) {
            state.SkipWithError("the bare request failed");
        }
        procedure += middle - start;
        bare += Clock::now() - middle;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["procedure_us"] = procedure.count() / n;
    state.counters["bare_us"] = bare.count() / n;
    state.counters["ratio"] = procedure / bare;
}
BENCHMARK(QueryBesideBareGet)->Unit(benchmark::kMicrosecond);

const std::string& largeReply() {
    static const std::string body = offers(10000);
    return body;
}

void DecodeLargeReply(benchmark::State& state) {
    for (auto _ : state) {
        auto items = net::decodeJsonArray<Offer>(largeReply());
        benchmark::DoNotOptimize(items.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * largeReply().size()));
}
BENCHMARK(DecodeLargeReply)->Unit(benchmark::kMillisecond);

void PlainJsonParse(benchmark::State& state) {
    for (auto _ : state) {
        auto json = nlohmann::json::parse(largeReply());
        benchmark::DoNotOptimize(json.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * largeReply().size()));
}
BENCHMARK(PlainJsonParse)->Unit(benchmark::kMillisecond);

// A 1 ms timer re-armed on the UI loop until `done`; records how late each firing is.
struct TimerProbe {
    boost::asio::steady_timer timer{toolkit::UiLoop::context()};
    std::vector<double> lateness; // microseconds
    Clock::time_point due;
    bool stop = false;

    void arm() {
        due = Clock::now() + 1ms;
        timer.expires_at(due);
        timer.async_wait([this](const boost::system::error_code& error) {
            if (error) {
                return;
            }
            lateness.push_back(
                std::chrono::duration<double, std::micro>(Clock::now() - due).count());
            if (!stop) {
                arm();
            }
        });
    }
};

void report(benchmark::State& state, std::vector<double>& lateness) {
    if (lateness.empty()) {
        return;
    }
    std::sort(lateness.begin(), lateness.end());
    double sum = 0;
    for (double value : lateness) {
        sum += value;
    }
    state.counters["late_mean_us"] = sum / static_cast<double>(lateness.size());
    state.counters["late_p99_us"] = lateness[lateness.size() * 99 / 100];
    state.counters["late_max_us"] = lateness.back();
}

// How late the timer fires while 100 requests (answered after 50 ms) are in flight.
void TimerWhileHundredInFlight(benchmark::State& state) {
    server();
    std::vector<double> lateness;
    std::size_t items = 0;
    for (auto _ : state) {
        TimerProbe probe;
        probe.arm();
        for (int i = 0; i < 100; ++i) {
            queryOnce({remote::AddressPart::fixed("slow?n="),
                       remote::AddressPart::value(std::to_string(i))},
                      &items);
        }
        toolkit::UiLoop::runUntilIdle();
        probe.stop = true;
        probe.timer.cancel();
        toolkit::UiLoop::runUntilIdle();
        lateness.insert(lateness.end(), probe.lateness.begin(), probe.lateness.end());
    }
    if (items != static_cast<std::size_t>(state.iterations()) * 900) {
        state.SkipWithError("a query failed");
    }
    report(state, lateness);
}
BENCHMARK(TimerWhileHundredInFlight)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same timer on an otherwise idle loop for the same time: the baseline.
void TimerOnIdleLoop(benchmark::State& state) {
    std::vector<double> lateness;
    for (auto _ : state) {
        TimerProbe probe;
        probe.arm();
        auto& context = toolkit::UiLoop::context();
        const auto end = Clock::now() + 55ms;
        while (Clock::now() < end) {
            context.restart();
            context.run_one_for(5ms);
        }
        probe.stop = true;
        probe.timer.cancel();
        context.restart();
        context.poll();
        lateness.insert(lateness.end(), probe.lateness.begin(), probe.lateness.end());
    }
    report(state, lateness);
}
BENCHMARK(TimerOnIdleLoop)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
