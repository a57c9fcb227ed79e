#pragma once
// libcurl, loaded by the network thread when the first request needs it instead of at exec. Its
// dependency tree (TLS, Kerberos, LDAP, SSH, IDN, compression: some thirty libraries) was most of
// what the dynamic loader did at start-up, and the first frame makes no request. Once loaded it
// is the same library with the same features, kept until the process ends.
#include <curl/curl.h>

namespace net::detail {

// The functions of libcurl that the client calls, named as libcurl names them.
struct CurlLibrary {
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_multi_init) multi_init;
    decltype(&::curl_multi_add_handle) multi_add_handle;
    decltype(&::curl_multi_remove_handle) multi_remove_handle;
    decltype(&::curl_multi_perform) multi_perform;
    decltype(&::curl_multi_info_read) multi_info_read;
    decltype(&::curl_multi_poll) multi_poll;
    decltype(&::curl_multi_wakeup) multi_wakeup;
    decltype(&::curl_multi_cleanup) multi_cleanup;
    decltype(&::curl_share_init) share_init;
    decltype(&::curl_share_setopt) share_setopt;
    decltype(&::curl_share_cleanup) share_cleanup;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
    decltype(&::curl_version_info) version_info;

    // The library, loaded by the first call. Throws HttpError when it cannot be loaded, or is
    // older than the headers the client was built with (an option it does not know would be
    // dropped silently).
    static const CurlLibrary& get();
};

} // namespace net::detail
