/*
 * Looks up shared instances by type across the process. find returns a registered instance, or
 * makes one from a declared factory the first time and keeps it. A type with neither, or whose
 * factory gave null, throws logic_error.
 */
#include "toolkit/Dependency.hpp"

#include <map>

namespace toolkit {
namespace {
std::map<std::type_index, std::shared_ptr<void>>& registry() {
    static std::map<std::type_index, std::shared_ptr<void>> services;
    return services;
}
std::map<std::type_index, std::function<std::shared_ptr<void>()>>& factories() {
    static std::map<std::type_index, std::function<std::shared_ptr<void>()>> declared;
    return declared;
}
} // namespace

void DependencyLookup::declareFactory(std::type_index type,
                                      std::function<std::shared_ptr<void>()> make) {
    factories()[type] = std::move(make);
}

void* DependencyLookup::find(std::type_index type) {
    auto found = registry().find(type);
    if (found == registry().end()) {
        if (auto factory = factories().find(type); factory != factories().end()) {
            // The made instance is kept, so the factory runs once until clear; a null result is
            // kept too, and each find then throws.
            found = registry().emplace(type, factory->second()).first;
        }
    }
    if (found == registry().end() || !found->second) {
        throw std::logic_error(std::string("no shared instance of ") + type.name() +
                               " is registered");
    }
    return found->second.get();
}

void DependencyLookup::clear() {
    registry().clear();
    factories().clear();
}

} // namespace toolkit
