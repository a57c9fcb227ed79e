#pragma once
// The one network thread of the process, which runs every transfer.
#include "net/HttpClient.hpp"

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace net::detail {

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
    ~Job();
};

// UI thread: hands the transfer to the network thread; its outcome completes `completer` on the
// UI loop.
void startTransfer(std::unique_ptr<Job> job, core::Completer<HttpResponse> completer);

} // namespace net::detail
