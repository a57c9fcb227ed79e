#include "NetworkThread.hpp"

#include "CurlLibrary.hpp"
#include "ResponseHeaders.hpp"
#include "TransferFailure.hpp"

#include <core/Result.hpp>
#include <core/UiLoop.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace net::detail {

Job::~Job() {
    if (easy) {
        CurlLibrary::get().easy_cleanup(easy);
    }
    if (headers) {
        CurlLibrary::get().slist_free_all(headers);
    }
}

namespace {

using core::UiLoop;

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

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    const auto bytes = size * count;
    readHeaderLine(static_cast<Job*>(user)->response, std::string_view(data, bytes));
    return bytes;
}

// What the network thread hands back: the whole reply, or the failure classified where it is
// known.
using Outcome = core::Result<HttpResponse, HttpError>;

// The waiting side of a request, on the UI thread. It keeps the loop from being idle until the
// outcome has been delivered.
struct Pending {
    core::Completer<HttpResponse> completer;
    UiLoop::WaitCount wait{UiLoop::WaitKind::Work};
};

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

    // UI thread. Gives the transfer's id.
    std::uint64_t start(std::unique_ptr<Job> job, core::Completer<HttpResponse> completer) {
        const auto id = job->id = ++lastId_;
        pending_.try_emplace(id).first->second.completer = std::move(completer);
        std::lock_guard lock(mutex_);
        if (!failure_.empty()) {
            post(id, core::Failed{HttpError(failure_)});
            return id;
        }
        job->generation = generation_;
        incoming_.push_back(std::move(job));
        wakeUp();
        return id;
    }

    // UI thread: the transfer is no longer wanted. Its wait fails at once; the network thread
    // takes it off (closing its connection when it was under way), and whatever it received is
    // never read. One already done is left as it is.
    void cancel(std::uint64_t id) {
        auto found = pending_.find(id);
        if (found == pending_.end()) {
            return;
        }
        found->second.completer.fail(std::make_exception_ptr(
            HttpError("the request was cancelled", HttpError::Failure::Cancelled)));
        pending_.erase(found);
        std::lock_guard lock(mutex_);
        const auto waiting = std::find_if(incoming_.begin(), incoming_.end(),
                                          [id](const auto& job) { return job->id == id; });
        if (waiting != incoming_.end()) {
            incoming_.erase(waiting); // never sent
            return;
        }
        cancelled_.push_back(id);
        wakeUp();
    }

private:
    Engine() {
        UiLoop::addResetHook([this] { abortAll(); });
        thread_ = std::thread([this] { run(); });
    }

    ~Engine() { stop(); }

    // Ends the network thread; stopping again does nothing.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            wakeUp();
        }
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    // UI thread, from the reset hook: nothing of the old loop may complete on the new one.
    void abortAll() {
        std::vector<std::unique_ptr<Job>> notStarted;
        {
            std::lock_guard lock(mutex_);
            ++generation_;
            abortRunning_ = true;
            notStarted.swap(incoming_);
            wakeUp();
        }
        // Dropping the completers ends the flows that wait on them.
        auto dropped = std::move(pending_);
        pending_.clear();
    }

    // Either thread, with the mutex held: the network thread looks at what changed. The handle is
    // used only under the mutex, so it cannot be cleaned up meanwhile; before it exists the
    // thread has yet to look at anything.
    void wakeUp() {
        if (multi_) {
            CurlLibrary::get().multi_wakeup(multi_);
        }
    }

    // UI thread, as posted work.
    void deliver(std::uint64_t id, Outcome outcome) {
        auto found = pending_.find(id);
        if (found == pending_.end()) {
            return;
        }
        // Completing only posts the resumption; the wait ends after it.
        if (outcome) {
            found->second.completer.complete(std::move(outcome).value());
        } else {
            found->second.completer.fail(std::make_exception_ptr(std::move(outcome).error()));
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
            CURLM* multi = curl.multi_init();
            share_ = curl.share_init();
            if (!multi || !share_) {
                throw HttpError("the network layer could not be started");
            }
            // The one connection cache of the process. Every transfer runs on this thread, so
            // it needs no locks.
            curl.share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
            return multi;
        } catch (const std::exception& e) {
            std::lock_guard lock(mutex_);
            failure_ = e.what();
            for (auto& job : incoming_) {
                if (job->generation == generation_) {
                    post(job->id, core::Failed{HttpError(failure_)});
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
            std::vector<std::uint64_t> cancelled;
            bool abort = false;
            {
                std::lock_guard lock(mutex_);
                if (stopping_) {
                    break;
                }
                starting.swap(incoming_);
                cancelled.swap(cancelled_);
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
            for (const auto id : cancelled) {
                const auto found =
                    std::find_if(running.begin(), running.end(),
                                 [id](const auto& entry) { return entry.second->id == id; });
                if (found != running.end()) {
                    curl.multi_remove_handle(multi, found->first);
                    running.erase(found);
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
        {
            std::lock_guard lock(mutex_);
            multi_ = nullptr;
        }
        curl.multi_cleanup(multi);
        // Every handle that used the cache has gone before it.
        curl.share_cleanup(share_);
    }

    // Network thread: the job's handle with every option of the exchange.
    bool prepare(Job& job) {
        const auto& curl = CurlLibrary::get();
        job.easy = curl.easy_init();
        if (!job.easy) {
            constexpr char NoHandle[] = "the network layer could not start a request";
            static_assert(sizeof NoHandle <= CURL_ERROR_SIZE);
            std::memcpy(job.errorText, NoHandle, sizeof NoHandle);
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
        curl.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(job.connectTimeout.count()));
        curl.easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(job.maxBodySize));
        // "" offers every encoding this libcurl decodes (gzip, deflate, br, zstd as built).
        curl.easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        const auto agent =
            job.application + " libcurl/" + curl.version_info(CURLVERSION_NOW)->version;
        curl.easy_setopt(easy, CURLOPT_USERAGENT, agent.c_str());
        job.headers =
            curl.slist_append(nullptr, ("Accept-Language: " + job.acceptLanguage).c_str());
        curl.easy_setopt(easy, CURLOPT_HTTPHEADER, job.headers);
        if (job.trustedCertificates) {
            curl.easy_setopt(easy, CURLOPT_CAINFO, job.trustedCertificates->c_str());
            curl.easy_setopt(easy, CURLOPT_CAPATH, nullptr);
        }
        if (job.sharedConnections) {
            curl.easy_setopt(easy, CURLOPT_SHARE, share_);
        } else {
            curl.easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
            curl.easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        }
        curl.easy_setopt(easy, CURLOPT_ERRORBUFFER, job.errorText);
        curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onBody);
        curl.easy_setopt(easy, CURLOPT_WRITEDATA, &job);
        curl.easy_setopt(easy, CURLOPT_HEADERFUNCTION, &onHeader);
        curl.easy_setopt(easy, CURLOPT_HEADERDATA, &job);
        return true;
    }

    // Network thread: hands the outcome to the UI loop, unless its loop has gone.
    void finish(Job& job, CURLcode result) {
        auto outcome = outcomeOf(job, result);
        std::lock_guard lock(mutex_);
        if (job.generation == generation_) {
            post(job.id, std::move(outcome));
        }
    }

    // Network thread: the reply, or the failure in a person's terms with libcurl's words.
    static Outcome outcomeOf(Job& job, CURLcode result) {
        const auto& curl = CurlLibrary::get();
        long status = 0;
        if (job.easy) {
            curl.easy_getinfo(job.easy, CURLINFO_RESPONSE_CODE, &status);
        }
        if (result == CURLE_OK) {
            char* address = nullptr;
            curl.easy_getinfo(job.easy, CURLINFO_EFFECTIVE_URL, &address);
            HttpResponse response = std::move(job.response);
            response.address = address ? address : "";
            response.status = static_cast<int>(status);
            return response;
        }
        std::string error;
        if (job.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
            error = "the reply is larger than " + std::to_string(job.maxBodySize) + " bytes";
        } else if (result == CURLE_OUT_OF_MEMORY ||
                   static_cast<int>(result) == detail::ValueTooLarge) {
            // libcurl's own words name memory, but what it refused was the reply's head.
            error = "a header of the reply is too large to read";
        } else if (job.errorText[0] != '\0') {
            error = job.errorText;
        } else {
            error = curl.easy_strerror(result);
        }
        // What had arrived of the reply's head tells a person that the service answered.
        return core::Failed{
            HttpError(error, job.tooLarge ? HttpError::Failure::BrokenReply : failureOf(result),
                      static_cast<int>(status), std::move(job.response.statusText))};
    }

    std::thread thread_;

    CURLSH* share_ = nullptr; // network thread only

    std::mutex mutex_; // guards what the two threads share: the seven below
    CURLM* multi_ = nullptr;
    std::string failure_; // why there is no multi handle, once the thread has given up
    std::vector<std::unique_ptr<Job>> incoming_;
    std::vector<std::uint64_t> cancelled_; // under way when cancelled: to be taken off
    std::uint64_t generation_ = 0;
    bool abortRunning_ = false;
    bool stopping_ = false;

    // UI thread only.
    std::uint64_t lastId_ = 0;
    std::unordered_map<std::uint64_t, Pending> pending_;
};

} // namespace

void startTransfer(std::unique_ptr<Job> job, core::Completer<HttpResponse> completer,
                   const core::CancelSignal& cancel) {
    const auto id = Engine::instance().start(std::move(job), std::move(completer));
    cancel.onRaise([id] { Engine::instance().cancel(id); });
}

} // namespace net::detail
