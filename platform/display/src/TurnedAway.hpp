#pragma once
// What is told to a browser that asks without the launch's token: a page saying what to do. (A
// page past the limit of pages is told so on its socket: turnAwayPage, Upgrades.hpp.)
#include <string_view>

namespace display::detail {

// What a browser shows for an address without the launch's token (or for another host name):
// still a refusal, but one that says what to do. It is the same for every request, so it repeats
// nothing of the address it was asked for and tells nothing of the token.
inline constexpr std::string_view RefusedPage = R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="referrer" content="no-referrer">
<title>Device screen: open the printed address</title>
<link rel="icon" href="data:,">
</head>
<body>
<h1>This address does not open the device screen</h1>
<p>Open the address the application printed when it started: the line that begins with
&ldquo;Device screen:&rdquo;, copied whole. The address is new at each start, so one from an
earlier start no longer opens the screen.</p>
</body>
</html>
)";

} // namespace display::detail
