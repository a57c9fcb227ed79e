/*
 * measure spawns the program with its stdout piped. addressFrom reads that pipe until the address
 * line appears, fetchPage sends a GET to the loopback port, and readResponse reads until the body
 * is whole. Every wait on the pipe or the socket goes through await, so each read gets its own
 * ten-second poll limit rather than one overall deadline. The constructor builds the sandbox and
 * the child's environment once, and every measure call reuses them. The destructor removes the
 * sandbox with whatever the program wrote there, and copying is disabled so that no two objects
 * remove the same folder.
 */
#pragma once
// Exec to the first page served: starts a program that prints "Device screen: <address>" once
// it listens, asks that address for its page, and takes the time from just before the exec to
// the last byte of the page. The program is then killed. A sandbox of its own keeps it away
// from a person's data, and the device screen takes any free port.
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bench {

class FirstPage {
public:
    explicit FirstPage(std::string program) : program_(std::move(program)) {
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable string.
        std::string folder = (std::filesystem::temp_directory_path() / "first-page-XXXXXX");
        if (!::mkdtemp(folder.data())) {
            throw std::runtime_error("no temporary folder");
        }
        sandbox_ = folder;
        // Inherited XDG_DATA_HOME and every DEVICE_SCREEN_ variable are dropped, so that each
        // appears exactly once, with the values appended below.
        for (char** entry = environ; *entry; ++entry) {
            const std::string_view text(*entry);
            if (!text.starts_with("XDG_DATA_HOME=") && !text.starts_with("DEVICE_SCREEN_")) {
                environment_.emplace_back(text);
            }
        }
        environment_.push_back("XDG_DATA_HOME=" + sandbox_.string());
        // Port 0 lets the program take any free port; addressFrom learns which one from the
        // program's output.
        environment_.push_back("DEVICE_SCREEN_PORT=0");
    }
    ~FirstPage() {
        std::error_code ignored;
        std::filesystem::remove_all(sandbox_, ignored);
    }
    FirstPage(const FirstPage&) = delete;
    FirstPage& operator=(const FirstPage&) = delete;

    // One launch; throws when the program does not serve its page within ten seconds.
    std::chrono::duration<double> measure() {
        int output[2];
        // O_CLOEXEC keeps both pipe ends out of the child, except the write end that is duplicated
        // onto its stdout.
        if (::pipe2(output, O_CLOEXEC) != 0) {
            throw std::runtime_error("no pipe");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // argv holds only the program path; data() gives the non-const char* that posix_spawn
        // takes.
        std::vector<char*> argv{program_.data(), nullptr};
        std::vector<char*> envp;
        for (auto& entry : environment_) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);

        // The clock starts before the spawn, so the measured time includes process creation.
        const auto start = std::chrono::steady_clock::now();
        pid_t child = 0;
        const int spawned =
            ::posix_spawn(&child, program_.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        // posix_spawn returns an error number; it does not set errno.
        if (spawned != 0) {
            ::close(output[0]);
            throw std::runtime_error("cannot start " + program_ + ": " +
                                     std::generic_category().message(spawned));
        }
        std::string failure;
        // A failure is kept rather than thrown, so the child is still killed and reaped and the
        // pipe is closed.
        try {
            fetchPage(addressFrom(output[0]));
        } catch (const std::exception& e) {
            failure = e.what();
        }
        // The end time is taken before the kill, so killing and reaping are not counted.
        const auto end = std::chrono::steady_clock::now();
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::close(output[0]);
        if (!failure.empty()) {
            throw std::runtime_error(program_ + ": " + failure);
        }
        return end - start;
    }

private:
    // host keeps everything before the first slash, port included, for the Host header; target
    // starts at that slash.
    struct Address {
        in_port_t port = 0;
        std::string host, target;
    };

    static constexpr int TimeLimitMs = 10'000;

    // Throws unless fd becomes ready within TimeLimitMs; a timeout and a poll error give the same
    // message.
    static void await(int fd, short events) {
        pollfd entry{fd, events, 0};
        if (::poll(&entry, 1, TimeLimitMs) != 1) {
            throw std::runtime_error("no answer in time");
        }
    }

    // The address the program prints, "Device screen: http://127.0.0.1:<port>/<target>".
    static Address addressFrom(int output) {
        static constexpr std::string_view Said = "Device screen: http://";
        std::string text;
        for (;;) {
            if (auto line = text.find(Said); line != std::string::npos) {
                if (auto end = text.find('\n', line); end != std::string::npos) {
                    const std::string url =
                        text.substr(line + Said.size(), end - line - Said.size());
                    const auto colon = url.find(':');
                    const auto slash = url.find('/');
                    if (colon == std::string::npos || slash == std::string::npos) {
                        throw std::runtime_error("an address without a port: " + url);
                    }
                    return {static_cast<in_port_t>(std::stoi(url.substr(colon + 1))),
                            url.substr(0, slash), url.substr(slash)};
                }
            }
            await(output, POLLIN);
            char buffer[512];
            const auto got = ::read(output, buffer, sizeof buffer);
            // 0 means the child closed its stdout or exited, and a negative value is a read error;
            // either ends the search.
            if (got <= 0) {
                throw std::runtime_error("ended before saying its address");
            }
            text.append(buffer, static_cast<std::size_t>(got));
        }
    }

    // GET of the page; returns once the whole body has arrived.
    static void fetchPage(const Address& address) {
        const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(address.port);
        // Only the printed port is used; the connection always goes to loopback.
        peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::string failure;
        if (::connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
            failure = "cannot connect: " + std::generic_category().message(errno);
        } else {
            // Connection: close makes the server end the stream after the body, which readResponse
            // relies on when no Content-Length is given.
            const std::string request = "GET " + address.target +
                                        " HTTP/1.1\r\nHost: " + address.host +
                                        "\r\nConnection: close\r\n\r\n";
            // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE, and a
            // short send counts as a failure.
            if (::send(socket, request.data(), request.size(), MSG_NOSIGNAL) !=
                static_cast<ssize_t>(request.size())) {
                failure = "cannot send the request";
            } else {
                failure = readResponse(socket);
            }
        }
        ::close(socket);
        if (!failure.empty()) {
            throw std::runtime_error(failure);
        }
    }

    // Empty when a 200 response arrived whole (by its length, or by the end of the stream).
    static std::string readResponse(int socket) {
        std::string response;
        std::size_t expected = std::string::npos;
        for (;;) {
            // Headers are examined until a length is known; while expected stays npos, the size
            // check below never succeeds.
            if (expected == std::string::npos) {
                if (auto head = response.find("\r\n\r\n"); head != std::string::npos) {
                    if (!response.starts_with("HTTP/1.1 200")) {
                        return "answered " + response.substr(0, response.find('\r'));
                    }
                    const auto length = response.find("Content-Length: ");
                    if (length != std::string::npos && length < head) {
                        // With the blank line found at offset 100 and Content-Length: 250, the
                        // response is whole at 100 + 4 + 250 = 354 bytes; stoul stops at the
                        // following "\r".
                        expected = head + 4 + std::stoul(response.substr(length + 16));
                    }
                }
            }
            if (response.size() >= expected) {
                return {};
            }
            await(socket, POLLIN);
            char buffer[16384];
            const auto got = ::recv(socket, buffer, sizeof buffer, 0);
            if (got < 0) {
                return "cannot read the page: " + std::generic_category().message(errno);
            }
            // At the end of the stream, a 200 whose length was never found counts as complete; a
            // known length still unmet, or any other status, means the page ended early.
            if (got == 0) {
                return expected == std::string::npos && response.starts_with("HTTP/1.1 200")
                           ? std::string()
                           : "the page ended early";
            }
            response.append(buffer, static_cast<std::size_t>(got));
        }
    }

    std::string program_;
    std::filesystem::path sandbox_;
    // measure points envp at these strings' buffers, so they must not change while a spawn is in
    // progress.
    std::vector<std::string> environment_;
};

} // namespace bench
