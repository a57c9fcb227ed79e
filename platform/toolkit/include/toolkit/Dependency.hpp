#pragma once
// Dependency lookup: one shared instance per service interface, registered by the platform side.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>

namespace toolkit {

// Which instance a lookup asks for: the one shared instance, or a fresh one of its own.
enum class Lookup { shared = 0, fresh = 1 };

class DependencyLookup {
public:
    // Declares the implementation of an interface; its one shared instance is created on the
    // first lookup.
    template <class Interface, class Implementation> static void declare() {
        declareFactory(typeid(Interface), [] {
            return std::static_pointer_cast<void>(
                std::shared_ptr<Interface>(std::make_shared<Implementation>()));
        });
    }
    // The shared instance of `Interface`; throws when none is registered.
    template <class Interface> static Interface& get(Lookup which = Lookup::shared) {
        if (which != Lookup::shared) {
            throw std::logic_error("only shared instances are registered");
        }
        return *static_cast<Interface*>(find(typeid(Interface)));
    }
    // Drops every declaration and instance.
    static void clear();

private:
    static void declareFactory(std::type_index type, std::function<std::shared_ptr<void>()> make);
    static void* find(std::type_index type);
};

} // namespace toolkit
