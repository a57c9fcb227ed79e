#include "records/StoreErrors.hpp"

#include "records/StoragePlatformService.hpp"

#include <toolkit/Dependency.hpp>

#include <filesystem>
#include <string_view>

namespace records {
namespace {

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) {
        return;
    }
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

} // namespace

std::string storeErrorDetail(const orm::Error& error) {
    std::string detail = error.what();
    std::filesystem::path folder;
    try {
        folder = toolkit::DependencyLookup::get<StoragePlatformService>(toolkit::Lookup::shared)
                     .databaseFolder();
    } catch (...) {
        return detail; // no store is set up, so no path of one can be in the message
    }
    // The file inside the folder first, then the folder and each folder above it, longest first.
    replaceAll(detail, (folder / "").string(), "");
    for (auto path = folder; path.has_relative_path(); path = path.parent_path()) {
        replaceAll(detail, path.string(), path.filename().string());
    }
    return detail;
}

} // namespace records
