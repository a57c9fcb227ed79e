#pragma once
// The stand-in's data files, compiled into it: what it knows about plants (plants.json), and its
// texts for people, one file per language (en.json, de.json, ...), so that translators can read
// and mend them.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace service {

// Each file's name beside its text.
using DataFiles = std::vector<std::pair<std::string_view, std::string_view>>;

// The files compiled into the service.
DataFiles builtInDataFiles();

// Everything wrong with a set of data files, one line each: a file missing or not JSON, an entry
// of en.json another language lacks or one it holds beyond it, an empty text, a placeholder a
// translation names otherwise, a name plants.json uses that the texts do not have, a family of the
// application's choices the service does not know, an answer that cannot be made. Empty when the
// service can answer every request from them.
std::vector<std::string> problemsOf(const DataFiles& files);

} // namespace service
