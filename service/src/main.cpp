// The stand-in plant service: answers the application's requests on the loopback host and port
// of its built-in base address, or those given with --address and --port.
#include "service/DataFiles.hpp"
#include "service/PlantService.hpp"
#include "service/Server.hpp"

#include <resources/Resources.hpp>

#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/signal_set.hpp>

#include <charconv>
#include <csignal>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

namespace {

struct Settings {
    std::string host = "127.0.0.1";
    unsigned short port = 80;
    std::string basePath = "/";
};

// Host, port and path of an http://host[:port]/path address.
std::optional<Settings> parseBase(std::string_view address) {
    // Only plain http addresses are accepted; any other scheme, or an address with none, gives
    // nullopt.
    constexpr std::string_view scheme = "http://";
    if (!address.starts_with(scheme)) {
        return std::nullopt;
    }
    address.remove_prefix(scheme.size());
    Settings settings;
    const auto slash = address.find('/');
    settings.basePath = slash == std::string_view::npos ? "/" : std::string(address.substr(slash));
    auto authority = address.substr(0, slash);
    if (auto colon = authority.rfind(':');
        colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
        auto digits = authority.substr(colon + 1);
        auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), settings.port);
        // The whole text after the colon must be digits that fit an unsigned short. "host:"
        // (empty), "host:70000" (out of range) and "host:80a" (trailing text) all give nullopt.
        if (error != std::errc{} || end != digits.data() + digits.size()) {
            return std::nullopt;
        }
        authority = authority.substr(0, colon);
    }
    // The size test of more than 2 leaves "[]" unstripped.
    if (authority.size() > 2 && authority.front() == '[' && authority.back() == ']') {
        authority = authority.substr(1, authority.size() - 2);
    }
    settings.host = authority == "localhost" ? "127.0.0.1" : std::string(authority);
    return settings;
}

// The returned 2 becomes the process's exit status for every command-line fault.
int usage(const char* problem) {
    std::cerr << "plant-service: " << problem << "\n"
              << "usage: plant-service [--address LOOPBACK-ADDRESS] [--port PORT]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    auto settings = parseBase(res::ServiceBaseAddress);
    if (!settings) {
        std::cerr << "plant-service: the built-in address " << res::ServiceBaseAddress
                  << " is not an http address\n";
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        // --help is checked before the value check, so it needs no value; it prints the usage to
        // stderr and exits with 0.
        if (option == "--help") {
            usage("the stand-in service of the plant register");
            return 0;
        }
        if (i + 1 >= argc) {
            return usage("an option needs a value");
        }
        // Options come in option-value pairs. A repeated option takes its last value, and the
        // built-in base address supplies what none sets.
        const std::string_view value = argv[++i];
        if (option == "--port") {
            auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), settings->port);
            if (error != std::errc{} || end != value.data() + value.size()) {
                return usage("the port must be a number from 0 to 65535");
            }
        } else if (option == "--address") {
            settings->host = value == "localhost" ? "127.0.0.1" : std::string(value);
        } else {
            return usage("unknown option");
        }
    }

    boost::system::error_code error;
    // The error_code overload reports a bad address through error instead of throwing.
    const auto address = boost::asio::ip::make_address(settings->host, error);
    if (error || !address.is_loopback()) {
        // The stand-in serves this machine only.
        return usage("the address must be a loopback address");
    }
    // The data is compiled in, so a fault in it is the build's: say all of it before serving.
    if (const auto problems = service::problemsOf(service::builtInDataFiles()); !problems.empty()) {
        // Every problem is printed, not just the first, before the exit with 1.
        for (const auto& problem : problems) {
            std::cerr << "plant-service: " << problem << "\n";
        }
        return 1;
    }
    try {
        // The concurrency hint of 1 matches the single thread that calls io.run() below.
        boost::asio::io_context io(1);
        service::PlantService plants(settings->basePath);
        // The server takes plants by reference. Because plants is declared first, it is destroyed
        // after the server.
        service::Server server(io, {address, settings->port}, plants);
        server.start();
        boost::asio::signal_set signals(io, SIGINT, SIGTERM);
        // On SIGINT or SIGTERM the server stops and io.run() returns, so main leaves the try block
        // and returns 0.
        signals.async_wait([&](const boost::system::error_code&, int) {
            server.stop();
            io.stop();
        });
        // An IPv6 host is bracketed so the printed line is a usable URL.
        std::cout << "plant-service: listening on http://" << (address.is_v6() ? "[" : "")
                  << address.to_string() << (address.is_v6() ? "]" : "") << ":" << server.port()
                  << settings->basePath << std::endl;
        io.run();
    } catch (const std::exception& e) {
        std::cerr << "plant-service: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
