#pragma once
// The kind of failure a person is told of, for each code a transfer can end with.
#include "net/HttpClient.hpp"

#include <curl/curl.h>

namespace net::detail {

HttpError::Failure failureOf(CURLcode result);

} // namespace net::detail
