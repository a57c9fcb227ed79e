#pragma once
// Reading the head of a reply as it arrives, one line at a time.
#include "net/HttpClient.hpp"

#include <string_view>

namespace net::detail {

// Takes one header line (or a status line, which starts a new response) into `response`.
void readHeaderLine(HttpResponse& response, std::string_view line);

} // namespace net::detail
