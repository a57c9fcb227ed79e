// The remote query beside today's baselines and the floors, in one program: a GET through the
// procedure beside a bare libcurl GET on a new connection (the baseline) and a libcurl handle
// that keeps its connection (the floor); the decoding of a large reply beside a plain parse that
// builds a document (the baseline) and an event parse that does nothing (the floor); and how
// late a 1 ms UI-loop timer fires while 100 requests are in flight.
#include "Floor.hpp"
#include "support/TestServer.hpp"

#include <core/UiLoop.hpp>
#include <net/Json.hpp>
#include <remote/RemoteQuery.hpp>

#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Offer {
    core::Text offer, shop, size, price;
    static const auto& properties() {
        static const std::array list{core::Property<Offer>{"offer", &Offer::offer},
                                     core::Property<Offer>{"shop", &Offer::shop},
                                     core::Property<Offer>{"size", &Offer::size},
                                     core::Property<Offer>{"price", &Offer::price}};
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

// Serves the small reply on loopback on a thread of its own and keeps each connection for as
// long as the client wants it: the kept-alive floor needs that, and every side of the GET gets
// the same server.
class ReplyServer {
public:
    ReplyServer() {
        asio::co_spawn(context_, listen(), asio::detached);
        thread_ = std::thread([this] { context_.run(); });
    }
    ~ReplyServer() {
        context_.stop();
        thread_.join();
    }
    std::string address() const {
        return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + "/";
    }

private:
    asio::awaitable<void> listen() {
        for (;;) {
            asio::co_spawn(context_, serve(co_await acceptor_.async_accept(asio::use_awaitable)),
                           asio::detached);
        }
    }
    static asio::awaitable<void> serve(asio::ip::tcp::socket socket) {
        boost::beast::flat_buffer buffer;
        for (bool more = true; more;) {
            http::request<http::empty_body> request;
            co_await http::async_read(socket, buffer, request, asio::use_awaitable);
            http::response<http::string_body> response{http::status::ok, request.version()};
            response.set(http::field::content_type, "application/json");
            response.body() = smallReply();
            response.keep_alive(request.keep_alive());
            response.prepare_payload();
            more = response.keep_alive();
            co_await http::async_write(socket, response, asio::use_awaitable);
        }
    }

    asio::io_context context_;
    asio::ip::tcp::acceptor acceptor_{context_, {asio::ip::address_v4::loopback(), 0}};
    std::thread thread_;
};

ReplyServer& replyServer() {
    static ReplyServer instance;
    return instance;
}

// For the timer: replies answered after 50 ms.
support::TestServer& slowServer() {
    static support::TestServer instance;
    static const bool scripted = [] {
        auto slow = support::ScriptedReply::json(smallReply());
        slow.delay = 50ms;
        instance.on("slow", slow);
        return true;
    }();
    (void)scripted;
    return instance;
}

core::Flow queryOnce(std::vector<remote::AddressPart> parts, std::size_t* items) {
    auto reply = co_await remote::query<Offer>(std::move(parts));
    if (reply) {
        *items += reply->items.size();
    }
}

void GetOurs(benchmark::State& state) {
    remote::setServiceBaseAddressForTesting(replyServer().address());
    std::size_t items = 0;
    for (auto _ : state) {
        queryOnce(
            {remote::AddressPart::fixed("offers?tag="), remote::AddressPart::value("Rose & Co")},
            &items);
        core::UiLoop::runUntilIdle();
    }
    if (items != static_cast<std::size_t>(state.iterations()) * 9) {
        state.SkipWithError("a query failed");
    }
}

std::size_t append(char* data, std::size_t size, std::size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

// One GET of the same address on `easy`; the body must be the reply.
bool fetch(CURL* easy, std::string& body) {
    static const std::string address = replyServer().address() + "offers?tag=Rose%20%26%20Co";
    body.clear();
    curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &append);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    return curl_easy_perform(easy) == CURLE_OK && body == smallReply();
}

// Today's baseline: a new handle, so a new connection, as with the client.
void GetBaseline(benchmark::State& state) {
    std::string body;
    for (auto _ : state) {
        CURL* easy = curl_easy_init();
        if (!fetch(easy, body)) {
            state.SkipWithError("the bare request failed");
        }
        curl_easy_cleanup(easy);
    }
}

// The floor: one handle for the whole benchmark, whose connection stays open between requests.
void GetFloor(benchmark::State& state) {
    std::string body;
    CURL* easy = curl_easy_init();
    for (auto _ : state) {
        if (!fetch(easy, body)) {
            state.SkipWithError("the kept-alive request failed");
        }
    }
    curl_easy_cleanup(easy);
}

BENCHMARK(GetOurs)->Name("Get1KiB/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(GetBaseline)->Name("Get1KiB/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(GetFloor)->Name("Get1KiB/floor")->Unit(benchmark::kMicrosecond);

// 10,000 items, about 1 MiB.
const std::string& largeReply() {
    static const std::string body = offers(10000);
    return body;
}

void DecodeOurs(benchmark::State& state) {
    for (auto _ : state) {
        auto items = net::decodeJsonArray<Offer>(largeReply());
        benchmark::DoNotOptimize(items.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * largeReply().size()));
}

// Today's baseline: a document of the whole reply, from which no record is made.
void DecodeBaseline(benchmark::State& state) {
    for (auto _ : state) {
        auto json = nlohmann::json::parse(largeReply());
        benchmark::DoNotOptimize(json.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * largeReply().size()));
}

// Takes every event of the parse and keeps nothing.
struct NoOpHandler {
    using Json = nlohmann::json;
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(Json::number_integer_t) { return true; }
    bool number_unsigned(Json::number_unsigned_t) { return true; }
    bool number_float(Json::number_float_t, const Json::string_t&) { return true; }
    bool string(Json::string_t&) { return true; }
    bool binary(Json::binary_t&) { return true; }
    bool start_object(std::size_t) { return true; }
    bool end_object() { return true; }
    bool start_array(std::size_t) { return true; }
    bool end_array() { return true; }
    bool key(Json::string_t&) { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }
};

// The floor: the same reader's events, with nothing done for them.
void DecodeFloor(benchmark::State& state) {
    for (auto _ : state) {
        NoOpHandler handler;
        const bool read = nlohmann::json::sax_parse(largeReply(), &handler);
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * largeReply().size()));
}

BENCHMARK(DecodeOurs)->Name("Decode10000Items/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeBaseline)->Name("Decode10000Items/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeFloor)->Name("Decode10000Items/floor")->Unit(benchmark::kMillisecond);

// A 1 ms timer re-armed on the UI loop until `done`; records how late each firing is.
struct TimerProbe {
    boost::asio::steady_timer timer{core::UiLoop::context()};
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
    remote::setServiceBaseAddressForTesting(slowServer().baseAddress());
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
        core::UiLoop::runUntilIdle();
        probe.stop = true;
        probe.timer.cancel();
        core::UiLoop::runUntilIdle();
        lateness.insert(lateness.end(), probe.lateness.begin(), probe.lateness.end());
    }
    if (items != static_cast<std::size_t>(state.iterations()) * 900) {
        state.SkipWithError("a query failed");
    }
    report(state, lateness);
}
BENCHMARK(TimerWhileHundredInFlight)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(1);

// The same timer on an otherwise idle loop for the same time: the baseline.
void TimerOnIdleLoop(benchmark::State& state) {
    std::vector<double> lateness;
    for (auto _ : state) {
        TimerProbe probe;
        probe.arm();
        auto& context = core::UiLoop::context();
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
BENCHMARK(TimerOnIdleLoop)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(1);

} // namespace

int main(int argc, char** argv) {
    return bench::runBesideFloors(argc, argv);
}
