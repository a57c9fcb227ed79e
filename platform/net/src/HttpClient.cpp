#include "net/HttpClient.hpp"

#include "CurlLibrary.hpp"
#include "net/TextDecoding.hpp"
#include "net/Uri.hpp"

#include <toolkit/UiLoop.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace net {
namespace {

using detail::CurlLibrary;
using toolkit::UiLoop;

// A transfer as the network thread runs it. Described on the UI thread, then owned by the
// network thread, which makes its handle and runs it; only its outcome comes back.
struct Job {
    std::uint64_t id = 0;
    std::uint64_t generation = 0;
    std::string address;
    std::chrono::milliseconds timeout{0};
    std::size_t maxBodySize = 0;
    CURL* easy = nullptr;
    HttpResponse response;
    bool tooLarge = false;
    char errorText[CURL_ERROR_SIZE] = {};

    Job() = default;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    ~Job() {
        if (easy) {
            CurlLibrary::get().easy_cleanup(easy);
        }
    }
};

struct Outcome {
    HttpResponse response;
    std::string error; // empty when the exchange succeeded
};

// The waiting side of a request, on the UI thread. It keeps the loop from being idle until the
// outcome has been delivered.
struct Pending {
    toolkit::Completer<HttpResponse> completer;
    UiLoop::WaitCount wait{UiLoop::WaitKind::Work};
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user);
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user);

// One network thread runs every transfer of the process on a curl multi handle, so the UI thread
// never touches a socket, nor libcurl: the thread loads the library first (CurlLibrary.hpp), so
// neither the launch nor the UI thread waits for it. Outcomes are posted back onto the UI loop.
// A loop reset drops every transfer of the loop that is going away.
class Engine {
public:
    static Engine& instance() {
        // The loop exists before the engine, so it also outlives it.
        (void)UiLoop::context();
        static Engine engine;
        return engine;
    }

    // UI thread.
    void start(std::unique_ptr<Job> job, toolkit::Completer<HttpResponse> completer) {
        job->id = ++lastId_;
        pending_.try_emplace(job->id).first->second.completer = std::move(completer);
        CURLM* multi = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (!failure_.empty()) {
                post(job->id, {{}, failure_});
                return;
            }
            job->generation = generation_;
            incoming_.push_back(std::move(job));
            multi = multi_;
        }
        // Before the multi handle exists the thread has yet to look at what is incoming.
        if (multi) {
            CurlLibrary::get().multi_wakeup(multi);
        }
    }

private:
    Engine() {
        UiLoop::addResetHook([this] { abortAll(); });
        thread_ = std::thread([this] { run(); });
    }

    ~Engine() { stop(); }

    // Ends the network thread; stopping again does nothing.
    void stop() {
        CURLM* multi = nullptr;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            multi = multi_;
        }
        if (multi) {
            CurlLibrary::get().multi_wakeup(multi);
        }
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    // UI thread, from the reset hook: nothing of the old loop may complete on the new one.
    void abortAll() {
        std::vector<std::unique_ptr<Job>> notStarted;
        CURLM* multi = nullptr;
        {
            std::lock_guard lock(mutex_);
            ++generation_;
            abortRunning_ = true;
            notStarted.swap(incoming_);
            multi = multi_;
        }
        if (multi) {
            CurlLibrary::get().multi_wakeup(multi);
        }
        // Dropping the completers ends the flows that wait on them.
        auto dropped = std::move(pending_);
        pending_.clear();
    }

    // UI thread, as posted work.
    void deliver(std::uint64_t id, Outcome outcome) {
        auto found = pending_.find(id);
        if (found == pending_.end()) {
            return;
        }
        // Completing only posts the resumption; the wait ends after it.
        if (outcome.error.empty()) {
            found->second.completer.complete(std::move(outcome.response));
        } else {
            found->second.completer.fail(std::make_exception_ptr(HttpError(outcome.error)));
        }
        pending_.erase(found);
    }

    // Either thread, with the mutex held.
    void post(std::uint64_t id, Outcome outcome) {
        UiLoop::post([this, id, outcome = std::move(outcome)]() mutable {
            deliver(id, std::move(outcome));
        });
    }

    // Network thread: the library and the multi handle, or the reason there are none; every
    // request then fails with that reason.
    CURLM* open() {
        try {
            const auto& curl = CurlLibrary::get();
            curl.global_init(CURL_GLOBAL_DEFAULT);
            // The init registers the TLS library's clean-up at exit, which must come after this
            // thread has ended: what the library keeps for the thread is freed as it ends.
            std::atexit([] { instance().stop(); });
            if (CURLM* multi = curl.multi_init()) {
                return multi;
            }
            throw HttpError("the network layer could not be started");
        } catch (const std::exception& e) {
            std::lock_guard lock(mutex_);
            failure_ = e.what();
            for (auto& job : incoming_) {
                if (job->generation == generation_) {
                    post(job->id, {{}, failure_});
                }
            }
            incoming_.clear();
            return nullptr;
        }
    }

    // Network thread.
    void run() {
        CURLM* multi = open();
        if (!multi) {
            return;
        }
        const auto& curl = CurlLibrary::get();
        {
            std::lock_guard lock(mutex_);
            multi_ = multi;
        }
        std::unordered_map<CURL*, std::unique_ptr<Job>> running;
        for (;;) {
            std::vector<std::unique_ptr<Job>> starting;
            bool abort = false;
            {
                std::lock_guard lock(mutex_);
                if (stopping_) {
                    break;
                }
                starting.swap(incoming_);
                abort = std::exchange(abortRunning_, false);
            }
            if (abort) {
                for (auto& [easy, job] : running) {
                    curl.multi_remove_handle(multi, easy);
                }
                running.clear();
            }
            for (auto& job : starting) {
                if (prepare(*job) && curl.multi_add_handle(multi, job->easy) == CURLM_OK) {
                    auto* easy = job->easy;
                    running.emplace(easy, std::move(job));
                } else {
                    finish(*job, CURLE_FAILED_INIT);
                }
            }
            int active = 0;
            curl.multi_perform(multi, &active);
            int left = 0;
            while (CURLMsg* message = curl.multi_info_read(multi, &left)) {
                if (message->msg != CURLMSG_DONE) {
                    continue;
                }
                CURL* easy = message->easy_handle;
                const CURLcode result = message->data.result;
                curl.multi_remove_handle(multi, easy);
                if (auto found = running.find(easy); found != running.end()) {
                    finish(*found->second, result);
                    running.erase(found);
                }
            }
            curl.multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        for (auto& [easy, job] : running) {
            curl.multi_remove_handle(multi, easy);
        }
        running.clear();
        curl.multi_cleanup(multi);
    }

    // Network thread: the job's handle with every option of the exchange.
    static bool prepare(Job& job) {
        const auto& curl = CurlLibrary::get();
        job.easy = curl.easy_init();
        if (!job.easy) {
            std::snprintf(job.errorText, sizeof job.errorText,
                          "the network layer could not start a request");
            return false;
        }
        CURL* easy = job.easy;
        curl.easy_setopt(easy, CURLOPT_URL, job.address.c_str());
        curl.easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl.easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl.easy_setopt(easy, CURLOPT_MAXREDIRS, HttpClient::maxRedirects);
        curl.easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl.easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        curl.easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(job.timeout.count()));
        curl.easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(job.maxBodySize));
        // A client's connections end with it: nothing is shared with the next client.
        curl.easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl.easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        curl.easy_setopt(easy, CURLOPT_ERRORBUFFER, job.errorText);
        curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onBody);
        curl.easy_setopt(easy, CURLOPT_WRITEDATA, &job);
        curl.easy_setopt(easy, CURLOPT_HEADERFUNCTION, &onHeader);
        curl.easy_setopt(easy, CURLOPT_HEADERDATA, &job);
        return true;
    }

    // Network thread: hands the outcome to the UI loop, unless its loop has gone.
    void finish(Job& job, CURLcode result) {
        const auto& curl = CurlLibrary::get();
        Outcome outcome;
        if (result == CURLE_OK) {
            long status = 0;
            curl.easy_getinfo(job.easy, CURLINFO_RESPONSE_CODE, &status);
            char* address = nullptr;
            curl.easy_getinfo(job.easy, CURLINFO_EFFECTIVE_URL, &address);
            outcome.response = std::move(job.response);
            outcome.response.status = static_cast<int>(status);
            outcome.response.address = address ? address : "";
        } else if (job.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
            outcome.error =
                "the reply is larger than " + std::to_string(job.maxBodySize) + " bytes";
        } else if (job.errorText[0] != '\0') {
            outcome.error = job.errorText;
        } else {
            outcome.error = curl.easy_strerror(result);
        }
        std::lock_guard lock(mutex_);
        if (job.generation == generation_) {
            post(job.id, std::move(outcome));
        }
    }

    std::thread thread_;

    std::mutex mutex_; // guards what the two threads share: the six below
    CURLM* multi_ = nullptr;
    std::string failure_; // why there is no multi handle, once the thread has given up
    std::vector<std::unique_ptr<Job>> incoming_;
    std::uint64_t generation_ = 0;
    bool abortRunning_ = false;
    bool stopping_ = false;

    // UI thread only.
    std::uint64_t lastId_ = 0;
    std::unordered_map<std::uint64_t, Pending> pending_;
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& job = *static_cast<Job*>(user);
    const auto bytes = size * count;
    if (job.response.body.size() + bytes > job.maxBodySize) {
        job.tooLarge = true;
        return 0; // ends the transfer with a write error
    }
    job.response.body.append(data, bytes);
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
    auto& headers = static_cast<Job*>(user)->response.headers;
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
    try {
        auto job = std::make_unique<Job>();
        job->address = resolveReference(baseAddress_, relativeAddress);
        job->timeout = timeout_;
        job->maxBodySize = maxBodySize_;
        Engine::instance().start(std::move(job), std::move(completer));
    } catch (...) {
        completer.fail(std::current_exception());
    }
    return wait;
}

} // namespace net
