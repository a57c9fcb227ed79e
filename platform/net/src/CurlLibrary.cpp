#include "CurlLibrary.hpp"

#include "net/HttpClient.hpp"

#include <dlfcn.h>

#include <cstdint>
#include <string>

namespace net::detail {
namespace {

// libcurl's binary interface has been number 4 since 7.16.
constexpr const char* LibraryName = "libcurl.so.4";

template <class Function> void find(void* library, const char* name, Function& into) {
    void* found = ::dlsym(library, name);
    if (!found) {
        throw HttpError(std::string("the network layer could not be started: ") + LibraryName +
                        " has no " + name);
    }
    into = reinterpret_cast<Function>(found);
}

// OpenSSL, when libcurl is built on it, frees its state at exit by default. The process may
// end while the network thread is still starting the library, and that clean-up would then free
// what the thread is using; the process's end frees it anyway. Asked before anything else
// starts OpenSSL, so that its first start already leaves the clean-up out.
void leaveTlsStateToTheProcessEnd(void* library) {
    constexpr std::uint64_t NoCleanUpAtExit = 0x00080000; // OPENSSL_INIT_NO_ATEXIT
    using Init = int (*)(std::uint64_t, const void*);
    if (void* init = ::dlsym(library, "OPENSSL_init_crypto")) {
        (void)reinterpret_cast<Init>(init)(NoCleanUpAtExit, nullptr);
    }
}

CurlLibrary load() {
    void* library = ::dlopen(LibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = ::dlerror();
        throw HttpError(std::string("the network layer could not be started: ") +
                        (reason ? reason : LibraryName));
    }
    leaveTlsStateToTheProcessEnd(library);
    decltype(&::curl_version_info) versionInfo = nullptr;
    find(library, "curl_version_info", versionInfo);
    if (const auto* version = versionInfo(CURLVERSION_NOW);
        !version || version->version_num < LIBCURL_VERSION_NUM) {
        throw HttpError(std::string("the network layer could not be started: ") + LibraryName +
                        " is older than " + LIBCURL_VERSION);
    }
    CurlLibrary curl{};
    find(library, "curl_global_init", curl.global_init);
    find(library, "curl_easy_init", curl.easy_init);
    find(library, "curl_easy_setopt", curl.easy_setopt);
    find(library, "curl_easy_getinfo", curl.easy_getinfo);
    find(library, "curl_easy_strerror", curl.easy_strerror);
    find(library, "curl_easy_cleanup", curl.easy_cleanup);
    find(library, "curl_multi_init", curl.multi_init);
    find(library, "curl_multi_add_handle", curl.multi_add_handle);
    find(library, "curl_multi_remove_handle", curl.multi_remove_handle);
    find(library, "curl_multi_perform", curl.multi_perform);
    find(library, "curl_multi_info_read", curl.multi_info_read);
    find(library, "curl_multi_poll", curl.multi_poll);
    find(library, "curl_multi_wakeup", curl.multi_wakeup);
    find(library, "curl_multi_cleanup", curl.multi_cleanup);
    find(library, "curl_share_init", curl.share_init);
    find(library, "curl_share_setopt", curl.share_setopt);
    find(library, "curl_share_cleanup", curl.share_cleanup);
    find(library, "curl_slist_append", curl.slist_append);
    find(library, "curl_slist_free_all", curl.slist_free_all);
    curl.version_info = versionInfo;
    return curl;
}

} // namespace

const CurlLibrary& CurlLibrary::get() {
    static const CurlLibrary library = load();
    return library;
}

} // namespace net::detail
