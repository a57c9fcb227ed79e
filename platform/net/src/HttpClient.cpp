/*
 * Holds the process-wide defaults of the HTTP client and turns each get into a Job for the network
 * thread. A client copies the default time-outs when it is built. The application name, language,
 * certificates and connection sharing are read when get is called, so changing them affects later
 * requests from existing clients too. get returns its wait at once, and a failure to build or
 * start the job fails that wait instead of throwing.
 */
#include "net/HttpClient.hpp"

#include "NetworkThread.hpp"
#include "net/AcceptLanguage.hpp"
#include "net/Uri.hpp"

#include <cerrno>
#include <chrono>
#include <memory>

namespace net {

namespace {

// What every new client and request starts with; set and read on the UI thread only.
struct Defaults {
    std::chrono::milliseconds timeout = std::chrono::seconds(100);
    std::chrono::milliseconds connectTimeout = std::chrono::seconds(15);
    // The GNU short program name, the file name the process was started as, stands in until
    // setApplication is called.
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
    // With no version the word is the bare name, with no slash: "app" rather than "app/".
    return settings.version.empty() ? settings.application
                                    : settings.application + "/" + settings.version;
}

} // namespace

HttpClient::HttpClient(std::string baseAddress)
    : baseAddress_(std::move(baseAddress)), timeout_(defaults().timeout),
      connectTimeout_(defaults().connectTimeout) {
    // Resolving an empty reference only checks the base; its result is dropped, and an invalid
    // base makes the constructor throw std::invalid_argument.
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
    // The wait is taken before the completer is moved into the transfer, which then holds the only
    // way to complete it.
    auto wait = completer.wait();
    try {
        auto job = std::make_unique<detail::Job>();
        job->address = resolveReference(baseAddress_, relativeAddress);
        job->timeout = timeout_;
        job->connectTimeout = connectTimeout_;
        job->maxBodySize = maxBodySize_;
        const auto& settings = defaults();
        job->application = applicationWord();
        job->acceptLanguage = deviceAcceptLanguage();
        job->trustedCertificates = settings.trustedCertificates;
        job->sharedConnections = settings.sharedConnections;
        detail::startTransfer(std::move(job), std::move(completer));
    } catch (...) {
        // A bad relative address, or a failure while starting the transfer, reaches the caller
        // through the wait as the exception that was thrown.
        completer.fail(std::current_exception());
    }
    return wait;
}

} // namespace net
