#include "net/HttpClient.hpp"

#include "CurlLibrary.hpp"
#include "TransferFailure.hpp"
#include "net/TextDecoding.hpp"
#include "net/Uri.hpp"

#include <core/UiLoop.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace net {

namespace detail {

// libcurl 8.6 and later end a transfer whose header line is too long with this code; the
// headers we build with may not name it.
constexpr int ValueTooLarge = 100;

HttpError::Failure failureOf(CURLcode result) {
    using Failure = HttpError::Failure;
    switch (static_cast<int>(result)) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_NO_CONNECTION_AVAILABLE:
    case CURLE_PROXY:
    case CURLE_QUIC_CONNECT_ERROR:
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
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CLIENTCERT:
        return Failure::NotSecure;
    case CURLE_TOO_MANY_REDIRECTS:
        return Failure::TooManyRedirects;
    // What the service sent could not be taken: an HTTP/0.9 reply or a redirect to another
    // scheme (unsupported protocol), a malformed redirect address, a header line too long to
    // hold (out of memory, or too large), a reply that broke off or was bigger than allowed.
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_OUT_OF_MEMORY:
    case ValueTooLarge:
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
    case CURLE_HTTP3:
        return Failure::BrokenReply;
    default:
        // Faults of the request this device made (an option or call libcurl refused), and codes
        // of protocols a transfer here never speaks.
        return Failure::Other;
    }
}

} // namespace detail

namespace {

using core::UiLoop;
using detail::CurlLibrary;
using detail::failureOf;

// A transfer as the network thread runs it. Described on the UI thread, then owned by the
// network thread, which makes its handle and runs it; only its outcome comes back.
struct Job {
    std::uint64_t id = 0;
    std::uint64_t generation = 0;
    std::string address;
    std::chrono::milliseconds timeout{0};
    std::chrono::milliseconds connectTimeout{0};
    std::size_t maxBodySize = 0;
    std::string application; // the User-Agent's first word, with its version
    std::string acceptLanguage;
    std::optional<std::string> trustedCertificates;
    bool sharedConnections = true;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr; // the request headers; the transfer reads them until it ends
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
        if (headers) {
            CurlLibrary::get().slist_free_all(headers);
        }
    }
};

struct Outcome {
    HttpResponse response;
    std::string error; // empty when the exchange succeeded
    HttpError::Failure failure = HttpError::Failure::Other;
};

// The waiting side of a request, on the UI thread. It keeps the loop from being idle until the
// outcome has been delivered.
struct Pending {
    core::Completer<HttpResponse> completer;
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
    void start(std::unique_ptr<Job> job, core::Completer<HttpResponse> completer) {
        job->id = ++lastId_;
        pending_.try_emplace(job->id).first->second.completer = std::move(completer);
        std::lock_guard lock(mutex_);
        if (!failure_.empty()) {
            post(job->id, {{}, failure_});
            return;
        }
        job->generation = generation_;
        incoming_.push_back(std::move(job));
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
        if (outcome.error.empty()) {
            found->second.completer.complete(std::move(outcome.response));
        } else {
            found->second.completer.fail(std::make_exception_ptr(
                HttpError(outcome.error, outcome.failure, outcome.response.status,
                          std::move(outcome.response.statusText))));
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
            if (std::atexit([] { instance().stop(); }) != 0) {
                throw HttpError("the network layer could not be started");
            }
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
        const auto& curl = CurlLibrary::get();
        Outcome outcome;
        long status = 0;
        if (job.easy) {
            curl.easy_getinfo(job.easy, CURLINFO_RESPONSE_CODE, &status);
        }
        if (result == CURLE_OK) {
            char* address = nullptr;
            curl.easy_getinfo(job.easy, CURLINFO_EFFECTIVE_URL, &address);
            outcome.response = std::move(job.response);
            outcome.response.address = address ? address : "";
        } else {
            // What had arrived of the reply's head tells a person that the service answered.
            outcome.response.statusText = std::move(job.response.statusText);
            outcome.failure = job.tooLarge ? HttpError::Failure::BrokenReply : failureOf(result);
            if (job.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
                outcome.error =
                    "the reply is larger than " + std::to_string(job.maxBodySize) + " bytes";
            } else if (result == CURLE_OUT_OF_MEMORY ||
                       static_cast<int>(result) == detail::ValueTooLarge) {
                // libcurl's own words name memory, but what it refused was the reply's head.
                outcome.error = "a header of the reply is too large to read";
            } else if (job.errorText[0] != '\0') {
                outcome.error = job.errorText;
            } else {
                outcome.error = curl.easy_strerror(result);
            }
        }
        outcome.response.status = static_cast<int>(status);
        std::lock_guard lock(mutex_);
        if (job.generation == generation_) {
            post(job.id, std::move(outcome));
        }
    }

    std::thread thread_;

    CURLSH* share_ = nullptr; // network thread only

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

// "Name/version", the first word of the User-Agent; libcurl's own follows it.
std::string applicationWord() {
    const auto& settings = defaults();
    return settings.version.empty() ? settings.application
                                    : settings.application + "/" + settings.version;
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

void HttpClient::setTrustedCertificatesForTesting(std::optional<std::string> pemFile) {
    defaults().trustedCertificates = std::move(pemFile);
}

void HttpClient::setSharedConnections(bool shared) {
    defaults().sharedConnections = shared;
}

core::Wait<HttpResponse> HttpClient::get(std::string_view relativeAddress) const {
    core::Completer<HttpResponse> completer;
    auto wait = completer.wait();
    try {
        auto job = std::make_unique<Job>();
        job->address = resolveReference(baseAddress_, relativeAddress);
        job->timeout = timeout_;
        job->connectTimeout = connectTimeout_;
        job->maxBodySize = maxBodySize_;
        const auto& settings = defaults();
        job->application = applicationWord();
        job->acceptLanguage = deviceAcceptLanguage();
        job->trustedCertificates = settings.trustedCertificates;
        job->sharedConnections = settings.sharedConnections;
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
