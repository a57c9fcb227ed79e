#pragma once
// The record a list row or a bound view shows: any described record, typed on the way out.
#include "core/Property.hpp"

#include <memory>
#include <typeindex>
#include <vector>

namespace toolkit {

class Item {
public:
    Item() = default;

    template <core::Described R> static Item of(R record) {
        return sharing(std::make_shared<const R>(std::move(record)));
    }

    // An item that shares a record kept elsewhere (one of many kept together).
    template <core::Described R> static Item sharing(std::shared_ptr<const R> record) {
        Item item;
        item.object_ = std::move(record);
        item.type_ = typeid(R);
        item.lookup_ = [](const void* object, std::string_view name) -> core::Text {
            if (auto property = core::findProperty<R>(name)) {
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
    core::Text property(std::string_view name) const {
        return object_ ? lookup_(object_.get(), name) : std::nullopt;
    }

private:
    std::shared_ptr<const void> object_;
    std::type_index type_ = typeid(void);
    core::Text (*lookup_)(const void*, std::string_view) = nullptr;
};

// Items of every record; the records are kept once, together, for as long as any item lives: no
// allocation per record, which counts in a list of a hundred thousand.
template <core::Described R> std::vector<Item> itemsOf(std::vector<R>&& records) {
    auto kept = std::make_shared<const std::vector<R>>(std::move(records));
    std::vector<Item> items;
    items.reserve(kept->size());
    for (const auto& record : *kept) {
        items.push_back(Item::sharing(std::shared_ptr<const R>(kept, &record)));
    }
    return items;
}

template <core::Described R> std::vector<Item> itemsOf(const std::vector<R>& records) {
    return itemsOf(std::vector<R>(records));
}

} // namespace toolkit
