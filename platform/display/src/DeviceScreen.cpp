/*
 * Builds the device screen from the environment: the address and port are read and checked, the
 * server is started on the UI loop's context, and a heap report is added when the environment asks
 * for one. The destructor stops the report before closing the server. The accessors all read from
 * the server. launch turns any failure to start into a null result and a message on standard
 * error.
 */
#include "display/DeviceScreen.hpp"

#include "HeapReport.hpp"
#include "Server.hpp"

#include <core/UiLoop.hpp>

#include <boost/asio/ip/address.hpp>

#include <charconv>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string_view>

namespace display {

Settings Settings::fromEnvironment() {
    Settings settings;
    // An unset or empty variable keeps the default, and make_address is called only to check the
    // text; the text is stored as it was given.
    if (const char* address = std::getenv("DEVICE_SCREEN_ADDRESS"); address && *address) {
        boost::system::error_code error;
        boost::asio::ip::make_address(address, error);
        if (error) {
            throw std::invalid_argument(std::string("DEVICE_SCREEN_ADDRESS is no IP address: ") +
                                        address);
        }
        settings.address = address;
    }
    if (const char* port = std::getenv("DEVICE_SCREEN_PORT"); port && *port) {
        const std::string_view text(port);
        unsigned value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole text must be digits within range: "80x" stops at the x and "70000" parses but
        // exceeds 65535, so both are refused.
        if (error != std::errc() || end != text.data() + text.size() || value > 65535) {
            throw std::invalid_argument(std::string("DEVICE_SCREEN_PORT is no port: ") + port);
        }
        settings.port = static_cast<std::uint16_t>(value);
    }
    return settings;
}

DeviceScreen::DeviceScreen(const Settings& settings, Lifecycle lifecycle)
    : server_(std::make_shared<detail::Server>(core::UiLoop::context(), settings,
                                               std::move(lifecycle))) {
    // The server is started before the heap report is looked up, so the report cannot exist
    // without a running server.
    server_->start();
    heapReport_ = detail::HeapReport::fromEnvironment(core::UiLoop::context());
}

DeviceScreen::~DeviceScreen() {
    // The pending signal wait is cancelled first, so no report is written once the server begins
    // closing.
    if (heapReport_) {
        heapReport_->stop();
    }
    server_->close();
}

const std::string& DeviceScreen::address() const {
    return server_->address();
}
std::uint16_t DeviceScreen::port() const {
    return server_->port();
}
const std::string& DeviceScreen::token() const {
    return server_->token();
}
std::size_t DeviceScreen::connectedPages() const {
    return server_->connectedPages();
}
std::size_t DeviceScreen::queuedBytes() const {
    return server_->queuedBytes();
}

std::unique_ptr<DeviceScreen> DeviceScreen::launch(Lifecycle lifecycle) {
    try {
        auto screen =
            std::make_unique<DeviceScreen>(Settings::fromEnvironment(), std::move(lifecycle));
        // Only the address is printed, not the port or the token.
        std::cout << "Device screen: " << screen->address() << std::endl;
        return screen;
    } catch (const std::exception& error) {
        std::cerr << "Device screen: cannot start: " << error.what() << std::endl;
        // Invalid environment values land here as well as failures while constructing, so every
        // caller must expect null.
        return nullptr;
    }
}

} // namespace display
