#pragma once
// The JSON reader: a reply that is an array of objects becomes a list of records, each object's
// keys matched to the record's property names.
#include <core/Property.hpp>

#include <cstddef>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace net {

class JsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Receives the items of an array of objects as they are read.
class JsonItemReceiver {
public:
    virtual ~JsonItemReceiver() = default;
    // How many items the text appears to hold, before the first one is read.
    virtual void expect(std::size_t) {}
    virtual void beginItem() = 0;
    // The index of the property that `key` names, or -1 when the key is not one of them.
    virtual int propertyIndex(std::string_view key) const = 0;
    virtual void setProperty(int index, core::Text value) = 0;
};

// Reads `text` as an array of objects: strings as they are, numbers and booleans as their JSON
// text, null as none; keys that name no property are skipped whatever they hold. Throws
// JsonError when the text is not JSON, not an array, an item is not an object, or a property's
// value is an object or an array.
void readJsonArray(std::string_view text, JsonItemReceiver& receiver);

template <core::Described R> std::vector<R> decodeJsonArray(std::string_view text) {
    class Receiver final : public JsonItemReceiver {
    public:
        std::vector<R> items;
        void expect(std::size_t count) override { items.reserve(count); }
        void beginItem() override { items.emplace_back(); }
        int propertyIndex(std::string_view key) const override {
            const auto& properties = R::properties();
            for (std::size_t i = 0; i < properties.size(); ++i) {
                if (properties[i].name == key) {
                    return static_cast<int>(i);
                }
            }
            return -1;
        }
        void setProperty(int index, core::Text value) override {
            R::properties()[static_cast<std::size_t>(index)].set(items.back(), std::move(value));
        }
    } receiver;
    readJsonArray(text, receiver);
    return std::move(receiver.items);
}

} // namespace net
