#pragma once
// The kind of failure a person is told of, for each code a transfer can end with.
#include "net/HttpClient.hpp"

#include <curl/curl.h>

namespace net::detail {

// libcurl 8.6 and later end a transfer whose header line is too long with this code; the
// headers we build with may not name it.
constexpr int ValueTooLarge = 100;

HttpError::Failure failureOf(CURLcode result);

} // namespace net::detail
