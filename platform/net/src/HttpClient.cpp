#include "net/HttpClient.hpp"

#include "net/TextDecoding.hpp"
#include "net/Uri.hpp"

#include <toolkit/UiLoop.hpp>

#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <unordered_map>

namespace net {
namespace {

using toolkit::UiLoop;

// One request in flight; it keeps the loop from being idle until its completion is delivered.
struct Transfer {
    CURL* easy = nullptr;
    toolkit::Completer<HttpResponse> completer;
    UiLoop::WaitCount pending{UiLoop::WaitKind::Work};
    HttpResponse response;
    std::size_t maxBodySize = 0;
    bool tooLarge = false;
    char errorText[CURL_ERROR_SIZE] = {};

    explicit Transfer(toolkit::Completer<HttpResponse> done) : completer(std::move(done)) {}
    ~Transfer() {
        if (easy) {
            curl_easy_cleanup(easy);
        }
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
};

class Engine;

// A socket that the transfer layer wants watched, as a descriptor of the UI loop.
struct Watch {
    Engine* engine;
    curl_socket_t socket;
    boost::asio::posix::stream_descriptor descriptor;
    int wanted = 0;
    bool reading = false;
    bool writing = false;
    bool removed = false;
};

// Drives every transfer of the process from the UI loop: one multi handle whose sockets and
// timer are watched by the loop, so the UI thread never blocks and no other thread exists.
class Engine : public std::enable_shared_from_this<Engine> {
public:
    static Engine& current() {
        static const bool hooked = [] {
            curl_global_init(CURL_GLOBAL_DEFAULT);
            // A test launch's teardown aborts what is still in flight and drops its waiters.
            UiLoop::addResetHook([] { std::exchange(slot(), nullptr).reset(); });
            return true;
        }();
        (void)hooked;
        auto& engine = slot();
        if (!engine) {
            engine = std::make_shared<Engine>(UiLoop::context());
        }
        return *engine;
    }

    explicit Engine(boost::asio::io_context& io) : io_(io), timer_(io), multi_(curl_multi_init()) {
        if (!multi_) {
            throw HttpError("the network layer could not be started");
        }
        curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &Engine::onSocket);
        curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &Engine::onTimer);
        curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    }

    ~Engine() {
        auto aborted = std::move(transfers_);
        for (auto& [easy, transfer] : aborted) {
            curl_multi_remove_handle(multi_, easy);
        }
        curl_multi_cleanup(multi_);
        for (auto& [socket, watch] : watches_) {
            watch->removed = true;
            watch->descriptor.release();
        }
        watches_.clear();
        timer_.cancel();
        // Dropping the completers ends the flows that wait on them.
        aborted.clear();
    }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Takes the transfer when it could be started; otherwise leaves it with the caller.
    void start(std::unique_ptr<Transfer>& transfer) {
        if (auto code = curl_multi_add_handle(multi_, transfer->easy); code != CURLM_OK) {
            throw HttpError(curl_multi_strerror(code));
        }
        auto* easy = transfer->easy;
        transfers_.emplace(easy, std::move(transfer));
    }

private:
    static std::shared_ptr<Engine>& slot() {
        static std::shared_ptr<Engine> engine;
        return engine;
    }

    // Nothing may be thrown through the transfer layer; -1 tells it the watch failed.
    static int onSocket(CURL*, curl_socket_t socket, int what, void* self, void*) {
        try {
            static_cast<Engine*>(self)->watch(socket, what);
            return 0;
        } catch (...) {
            return -1;
        }
    }

    static int onTimer(CURLM*, long timeoutMs, void* self) {
        try {
            static_cast<Engine*>(self)->schedule(timeoutMs);
            return 0;
        } catch (...) {
            return -1;
        }
    }

    void watch(curl_socket_t socket, int what) {
        auto found = watches_.find(socket);
        if (what == CURL_POLL_REMOVE) {
            if (found != watches_.end()) {
                // The socket stays curl's to close; the loop only stops watching it.
                found->second->removed = true;
                found->second->descriptor.release();
                watches_.erase(found);
            }
            return;
        }
        if (found == watches_.end()) {
            auto added = std::make_shared<Watch>(
                Watch{this, socket, boost::asio::posix::stream_descriptor(io_, socket)});
            found = watches_.emplace(socket, std::move(added)).first;
        }
        found->second->wanted = what;
        arm(found->second);
    }

    void arm(const std::shared_ptr<Watch>& watch) {
        using Descriptor = boost::asio::posix::stream_descriptor;
        if ((watch->wanted & CURL_POLL_IN) && !watch->reading) {
            watch->reading = true;
            watch->descriptor.async_wait(
                Descriptor::wait_read,
                [weak = std::weak_ptr(watch)](auto error) { ready(weak, CURL_CSELECT_IN, error); });
        }
        if ((watch->wanted & CURL_POLL_OUT) && !watch->writing) {
            watch->writing = true;
            watch->descriptor.async_wait(Descriptor::wait_write,
                                         [weak = std::weak_ptr(watch)](auto error) {
                                             ready(weak, CURL_CSELECT_OUT, error);
                                         });
        }
    }

    static void ready(const std::weak_ptr<Watch>& weak, int direction,
                      const boost::system::error_code& error) {
        auto watch = weak.lock();
        if (!watch) {
            return;
        }
        (direction == CURL_CSELECT_IN ? watch->reading : watch->writing) = false;
        const int wantedFlag = direction == CURL_CSELECT_IN ? CURL_POLL_IN : CURL_POLL_OUT;
        if (watch->removed || error == boost::asio::error::operation_aborted ||
            !(watch->wanted & wantedFlag)) {
            return;
        }
        auto& engine = *watch->engine;
        engine.act(watch->socket, error ? CURL_CSELECT_ERR : direction);
        if (!watch->removed) {
            engine.arm(watch);
        }
    }

    void schedule(long timeoutMs) {
        if (timeoutMs < 0) {
            timer_.cancel();
            return;
        }
        if (timeoutMs == 0) {
            // Due now: run it as the next piece of loop work, without a timer.
            timer_.cancel();
            boost::asio::post(io_, [weak = weak_from_this()] {
                if (auto engine = weak.lock()) {
                    engine->act(CURL_SOCKET_TIMEOUT, 0);
                }
            });
            return;
        }
        timer_.expires_after(std::chrono::milliseconds(timeoutMs));
        timer_.async_wait([weak = weak_from_this()](const boost::system::error_code& error) {
            if (auto engine = weak.lock(); engine && !error) {
                engine->act(CURL_SOCKET_TIMEOUT, 0);
            }
        });
    }

    void act(curl_socket_t socket, int events) {
        int running = 0;
        curl_multi_socket_action(multi_, socket, events, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            CURL* easy = message->easy_handle;
            const CURLcode result = message->data.result;
            auto found = transfers_.find(easy);
            if (found == transfers_.end()) {
                continue;
            }
            auto transfer = std::move(found->second);
            transfers_.erase(found);
            curl_multi_remove_handle(multi_, easy);
            deliver(*transfer, result);
        }
    }

    // Completes the waiting flow; its resumption is posted, never run from here.
    static void deliver(Transfer& transfer, CURLcode result) {
        if (result == CURLE_OK) {
            long status = 0;
            curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
            char* address = nullptr;
            curl_easy_getinfo(transfer.easy, CURLINFO_EFFECTIVE_URL, &address);
            transfer.response.status = static_cast<int>(status);
            transfer.response.address = address ? address : "";
            transfer.completer.complete(std::move(transfer.response));
            return;
        }
        std::string message;
        if (transfer.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
            message = "the reply is larger than " + std::to_string(transfer.maxBodySize) + " bytes";
        } else if (transfer.errorText[0] != '\0') {
            message = transfer.errorText;
        } else {
            message = curl_easy_strerror(result);
        }
        transfer.completer.fail(std::make_exception_ptr(HttpError(message)));
    }

    boost::asio::io_context& io_;
    boost::asio::steady_timer timer_;
    CURLM* multi_;
    std::unordered_map<curl_socket_t, std::shared_ptr<Watch>> watches_;
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> transfers_;
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const auto bytes = size * count;
    if (transfer.response.body.size() + bytes > transfer.maxBodySize) {
        transfer.tooLarge = true;
        return 0; // ends the transfer with a write error
    }
    transfer.response.body.append(data, bytes);
    return bytes;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& headers = static_cast<Transfer*>(user)->response.headers;
    const auto bytes = size * count;
    std::string_view line(data, bytes);
    if (line.starts_with("HTTP/")) {
        // A new response begins (after a redirect or an interim reply): only the last counts.
        headers.clear();
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        headers.emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
    }
    return bytes;
}

std::chrono::milliseconds& defaultTimeoutSetting() {
    static std::chrono::milliseconds timeout = std::chrono::seconds(100);
    return timeout;
}

bool equalNoCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

std::optional<std::string> HttpResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (equalNoCase(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

std::string HttpResponse::text() const {
    return decodeText(body, header("Content-Type").value_or(""));
}

HttpClient::HttpClient(std::string baseAddress)
    : baseAddress_(std::move(baseAddress)), timeout_(defaultTimeoutSetting()) {
    resolveReference(baseAddress_, ""); // throws unless absolute
}

std::chrono::milliseconds HttpClient::defaultTimeout() {
    return defaultTimeoutSetting();
}

void HttpClient::setDefaultTimeout(std::chrono::milliseconds timeout) {
    defaultTimeoutSetting() = timeout;
}

toolkit::Wait<HttpResponse> HttpClient::get(std::string_view relativeAddress) const {
    toolkit::Completer<HttpResponse> completer;
    auto wait = completer.wait();
    auto transfer = std::make_unique<Transfer>(std::move(completer));
    try {
        const auto address = resolveReference(baseAddress_, relativeAddress);
        transfer->maxBodySize = maxBodySize_;
        transfer->easy = curl_easy_init();
        if (!transfer->easy) {
            throw HttpError("the network layer could not start a request");
        }
        CURL* easy = transfer->easy;
        curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, maxRedirects);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_.count()));
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBodySize_));
        // A client's connections end with it: nothing is shared with the next client.
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorText);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
        Engine::current().start(transfer);
    } catch (...) {
        transfer->completer.fail(std::current_exception());
    }
    return wait;
}

} // namespace net
