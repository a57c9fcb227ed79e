#include "net/HttpClient.hpp"

#include "net/TextDecoding.hpp"
#include "net/Uri.hpp"

#include <toolkit/UiLoop.hpp>

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace net {
namespace {

using toolkit::UiLoop;

// A transfer as the network thread runs it. Made on the UI thread, then owned by the network
// thread until it ends; only its outcome comes back.
struct Job {
    std::uint64_t id = 0;
    std::uint64_t generation = 0;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr; // the request headers; the transfer reads them until it ends
    HttpResponse response;
    std::size_t maxBodySize = 0;
    bool tooLarge = false;
    char errorText[CURL_ERROR_SIZE] = {};

    Job() = default;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    ~Job() {
        if (easy) {
            curl_easy_cleanup(easy);
        }
        curl_slist_free_all(headers);
    }
};

struct Outcome {
    HttpResponse response;
    std::string error; // empty when the exchange succeeded
    HttpError::Failure failure = HttpError::Failure::Other;
};

HttpError::Failure failureOf(CURLcode result) {
    using Failure = HttpError::Failure;
    switch (result) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return Failure::NoConnection;
    case CURLE_OPERATION_TIMEDOUT:
        return Failure::TookTooLong;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return Failure::NotTrusted;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
        return Failure::NotSecure;
    case CURLE_TOO_MANY_REDIRECTS:
        return Failure::TooManyRedirects;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_WRITE_ERROR:
    case CURLE_FILESIZE_EXCEEDED:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return Failure::BrokenReply;
    default:
        return Failure::Other;
    }
}

// The waiting side of a request, on the UI thread. It keeps the loop from being idle until the
// outcome has been delivered.
struct Pending {
    toolkit::Completer<HttpResponse> completer;
    UiLoop::WaitCount wait{UiLoop::WaitKind::Work};
};

// One network thread runs every transfer of the process on a curl multi handle, so the UI thread
// never touches a socket; outcomes are posted back onto the UI loop. A loop reset drops every
// transfer of the loop that is going away.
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
        {
            std::lock_guard lock(mutex_);
            job->generation = generation_;
            incoming_.push_back(std::move(job));
        }
        curl_multi_wakeup(multi_);
    }

    // The one connection cache of the process; transfers on both threads may touch it.
    CURLSH* connections() const { return share_; }

private:
    Engine() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi_ = curl_multi_init();
        share_ = curl_share_init();
        if (!multi_ || !share_) {
            throw HttpError("the network layer could not be started");
        }
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &lockShared);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &unlockShared);
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        UiLoop::addResetHook([this] { abortAll(); });
        thread_ = std::thread([this] { run(); });
    }

    ~Engine() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        curl_multi_wakeup(multi_);
        thread_.join();
        // Every handle that uses the cache goes before it.
        incoming_.clear();
        pending_.clear();
        curl_multi_cleanup(multi_);
        curl_share_cleanup(share_);
    }

    static void lockShared(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Engine*>(user)->shareLocks_.at(static_cast<std::size_t>(data)).lock();
    }
    static void unlockShared(CURL*, curl_lock_data data, void* user) {
        static_cast<Engine*>(user)->shareLocks_.at(static_cast<std::size_t>(data)).unlock();
    }

    // UI thread, from the reset hook: nothing of the old loop may complete on the new one.
    void abortAll() {
        std::vector<std::unique_ptr<Job>> notStarted;
        {
            std::lock_guard lock(mutex_);
            ++generation_;
            abortRunning_ = true;
            notStarted.swap(incoming_);
        }
        curl_multi_wakeup(multi_);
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
            found->second.completer.fail(std::make_exception_ptr(
                HttpError(outcome.error, outcome.failure, outcome.response.status,
                          std::move(outcome.response.statusText))));
        }
        pending_.erase(found);
    }

    // Network thread.
    void run() {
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
                    curl_multi_remove_handle(multi_, easy);
                }
                running.clear();
            }
            for (auto& job : starting) {
                if (curl_multi_add_handle(multi_, job->easy) == CURLM_OK) {
                    auto* easy = job->easy;
                    running.emplace(easy, std::move(job));
                } else {
                    finish(*job, CURLE_FAILED_INIT);
                }
            }
            int active = 0;
            curl_multi_perform(multi_, &active);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
                if (message->msg != CURLMSG_DONE) {
                    continue;
                }
                CURL* easy = message->easy_handle;
                const CURLcode result = message->data.result;
                curl_multi_remove_handle(multi_, easy);
                if (auto found = running.find(easy); found != running.end()) {
                    finish(*found->second, result);
                    running.erase(found);
                }
            }
            curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
        }
        for (auto& [easy, job] : running) {
            curl_multi_remove_handle(multi_, easy);
        }
    }

    // Network thread: hands the outcome to the UI loop, unless its loop has gone.
    void finish(Job& job, CURLcode result) {
        Outcome outcome;
        long status = 0;
        curl_easy_getinfo(job.easy, CURLINFO_RESPONSE_CODE, &status);
        if (result == CURLE_OK) {
            char* address = nullptr;
            curl_easy_getinfo(job.easy, CURLINFO_EFFECTIVE_URL, &address);
            outcome.response = std::move(job.response);
            outcome.response.address = address ? address : "";
        } else {
            // What had arrived of the reply's head tells a person that the service answered.
            outcome.response.statusText = std::move(job.response.statusText);
            outcome.failure = job.tooLarge ? HttpError::Failure::BrokenReply : failureOf(result);
            if (job.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
                outcome.error =
                    "the reply is larger than " + std::to_string(job.maxBodySize) + " bytes";
            } else if (job.errorText[0] != '\0') {
                outcome.error = job.errorText;
            } else {
                outcome.error = curl_easy_strerror(result);
            }
        }
        outcome.response.status = static_cast<int>(status);
        std::lock_guard lock(mutex_);
        if (job.generation == generation_) {
            UiLoop::post([this, id = job.id, outcome = std::move(outcome)]() mutable {
                deliver(id, std::move(outcome));
            });
        }
    }

    CURLM* multi_ = nullptr;
    CURLSH* share_ = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> shareLocks_;
    std::thread thread_;

    std::mutex mutex_; // guards what the two threads share: the four below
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
    auto& response = static_cast<Job*>(user)->response;
    auto& headers = response.headers;
    const auto bytes = size * count;
    std::string_view line(data, bytes);
    if (line.starts_with("HTTP/")) {
        // A new response begins (after a redirect or an interim reply): only the last counts.
        headers.clear();
        // "HTTP/1.1 404 Not Found": the reason phrase follows the version and the code.
        const auto version = line.find(' ');
        const auto code = version == std::string_view::npos ? version : line.find(' ', version + 1);
        response.statusText = code == std::string_view::npos
                                  ? std::string()
                                  : std::string(trimmed(line.substr(code)));
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        headers.emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
    }
    return bytes;
}

// What every new client and request starts with; set and read on the UI thread only.
struct Defaults {
    std::chrono::milliseconds timeout = std::chrono::seconds(100);
    std::chrono::milliseconds connectTimeout = std::chrono::seconds(15);
    std::string application = program_invocation_short_name;
    std::string version;
    std::optional<std::string> trustedCertificates;
    bool sharedConnections = true;
};

Defaults& defaults() {
    static Defaults settings;
    return settings;
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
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
    : baseAddress_(std::move(baseAddress)), timeout_(defaults().timeout),
      connectTimeout_(defaults().connectTimeout) {
    resolveReference(baseAddress_, ""); // throws unless absolute
}

std::chrono::milliseconds HttpClient::defaultTimeout() {
    return defaults().timeout;
}

void HttpClient::setDefaultTimeout(std::chrono::milliseconds timeout) {
    defaults().timeout = timeout;
}

std::chrono::milliseconds HttpClient::defaultConnectTimeout() {
    return defaults().connectTimeout;
}

void HttpClient::setDefaultConnectTimeout(std::chrono::milliseconds timeout) {
    defaults().connectTimeout = timeout;
}

void HttpClient::setApplication(std::string name, std::string version) {
    defaults().application = std::move(name);
    defaults().version = std::move(version);
}

std::string HttpClient::userAgent() {
    const auto& settings = defaults();
    std::string agent = settings.application;
    if (!settings.version.empty()) {
        agent += "/" + settings.version;
    }
    return agent + " libcurl/" + curl_version_info(CURLVERSION_NOW)->version;
}

void HttpClient::setTrustedCertificatesForTesting(std::optional<std::string> pemFile) {
    defaults().trustedCertificates = std::move(pemFile);
}

void HttpClient::setSharedConnections(bool shared) {
    defaults().sharedConnections = shared;
}

toolkit::Wait<HttpResponse> HttpClient::get(std::string_view relativeAddress) const {
    toolkit::Completer<HttpResponse> completer;
    auto wait = completer.wait();
    try {
        const auto address = resolveReference(baseAddress_, relativeAddress);
        auto job = std::make_unique<Job>();
        job->maxBodySize = maxBodySize_;
        job->easy = curl_easy_init();
        if (!job->easy) {
            throw HttpError("the network layer could not start a request");
        }
        CURL* easy = job->easy;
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
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(connectTimeout_.count()));
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBodySize_));
        // "" offers every encoding this libcurl decodes (gzip, deflate, br, zstd as built).
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent().c_str());
        job->headers =
            curl_slist_append(nullptr, ("Accept-Language: " + deviceAcceptLanguage()).c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, job->headers);
        const auto& settings = defaults();
        if (settings.trustedCertificates) {
            curl_easy_setopt(easy, CURLOPT_CAINFO, settings.trustedCertificates->c_str());
            curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
        }
        if (settings.sharedConnections) {
            curl_easy_setopt(easy, CURLOPT_SHARE, Engine::instance().connections());
        } else {
            curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
            curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        }
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, job->errorText);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, job.get());
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, job.get());
        Engine::instance().start(std::move(job), std::move(completer));
    } catch (...) {
        completer.fail(std::current_exception());
    }
    return wait;
}

std::string acceptLanguageFor(std::string_view locale) {
    // language[_territory][.codeset][@modifier]
    locale = locale.substr(0, std::min(locale.find('.'), locale.find('@')));
    const auto underscore = locale.find('_');
    const auto language = locale.substr(0, underscore);
    const auto territory =
        underscore == std::string_view::npos ? std::string_view{} : locale.substr(underscore + 1);
    const bool languageValid = language.size() >= 2 && language.size() <= 3 &&
                               std::all_of(language.begin(), language.end(), isLetter);
    const bool territoryValid =
        (territory.size() == 2 && std::all_of(territory.begin(), territory.end(), isLetter)) ||
        (territory.size() == 3 && std::all_of(territory.begin(), territory.end(),
                                              [](char c) { return c >= '0' && c <= '9'; }));
    if (!languageValid || (underscore != std::string_view::npos && !territoryValid)) {
        return "en";
    }
    std::string tag;
    for (char c : language) {
        tag += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (territory.empty()) {
        return tag;
    }
    std::string full = tag + "-";
    for (char c : territory) {
        full += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return full + "," + tag + ";q=0.9";
}

std::string deviceAcceptLanguage() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = std::getenv(name); value && *value) {
            return acceptLanguageFor(value);
        }
    }
    return "en";
}

} // namespace net
