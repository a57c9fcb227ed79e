#include "TransferFailure.hpp"

namespace net::detail {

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

} // namespace net::detail
