#pragma once
// The HTTP side of the stand-in service, on one io_context.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <memory>

namespace service {

class PlantService;

class Server {
public:
    // Binds at once (throws when the address is taken); serves once start() has been called.
    Server(boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& endpoint,
           PlantService& service);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    unsigned short port() const;
    void start();
    void stop();

    struct State; // the acceptor and what it serves

private:
    std::shared_ptr<State> state_;
};

} // namespace service
