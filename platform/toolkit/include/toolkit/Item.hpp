#pragma once
// The record a list row or a bound view shows: any described record, typed on the way out.
#include "toolkit/Property.hpp"

#include <memory>
#include <typeindex>
#include <vector>

namespace toolkit {

class Item {
public:
    Item() = default;

    template <Described R> static Item of(R record) {
        Item item;
        item.object_ = std::make_shared<const R>(std::move(record));
        item.type_ = typeid(R);
        item.lookup_ = [](const void* object, std::string_view name) -> Text {
            if (auto property = findProperty<R>(name)) {
                return property->get(*static_cast<const R*>(object));
            }
            return std::nullopt;
        };
        return item;
    }

    explicit operator bool() const { return object_ != nullptr; }

    // The record when the item holds an R, else null.
    template <class R> const R* as() const {
        return object_ && type_ == typeid(R) ? static_cast<const R*>(object_.get()) : nullptr;
    }

    // The named property as text; none when it is missing or the item has no such property.
    Text property(std::string_view name) const {
        return object_ ? lookup_(object_.get(), name) : std::nullopt;
    }

private:
    std::shared_ptr<const void> object_;
    std::type_index type_ = typeid(void);
    Text (*lookup_)(const void*, std::string_view) = nullptr;
};

template <Described R> std::vector<Item> itemsOf(const std::vector<R>& records) {
    std::vector<Item> items;
    items.reserve(records.size());
    for (const auto& record : records) {
        items.push_back(Item::of(record));
    }
    return items;
}

} // namespace toolkit
