#pragma once
// The one description of a record's properties: storage takes its columns from it, the JSON
// reader its keys and label bindings their paths. There is no other reflection.
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace core {

using Text = std::optional<std::string>;

// A text as shown on screen: an absent text shows as the empty text.
inline std::string shown(const Text& text) {
    return text.value_or(std::string());
}

// A text as it reads, without the soft hyphens (U+00AD) that mark where a long word may break
// across lines: what a chosen item means when it is sent, whatever its drawing hints.
inline Text asRead(Text text) {
    static constexpr std::string_view softHyphen = "\u00ad";
    if (text) {
        for (auto at = text->find(softHyphen); at != std::string::npos;
             at = text->find(softHyphen, at)) {
            text->erase(at, softHyphen.size());
        }
    }
    return text;
}

template <class R> struct Property {
    using TextMember = Text R::*;
    using IntMember = std::int32_t R::*;

    std::string_view name;
    std::variant<TextMember, IntMember> member;

    constexpr Property(std::string_view n, TextMember m) : name(n), member(m) {}
    constexpr Property(std::string_view n, IntMember m) : name(n), member(m) {}

    bool isInteger() const { return std::holds_alternative<IntMember>(member); }

    // The value as text: an integer in decimal, a missing text as none.
    Text get(const R& record) const {
        if (auto m = std::get_if<TextMember>(&member)) {
            return record.*(*m);
        }
        return std::to_string(record.*std::get<IntMember>(member));
    }

    // Sets the value from text; an integer property takes only a decimal 32-bit number.
    void set(R& record, Text value) const {
        if (auto m = std::get_if<TextMember>(&member)) {
            record.*(*m) = std::move(value);
            return;
        }
        std::int32_t number = 0;
        if (value) {
            auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), number);
            if (ec != std::errc{} || end != value->data() + value->size()) {
                throw std::invalid_argument("'" + std::string(name) + "' needs a whole number");
            }
        }
        record.*std::get<IntMember>(member) = number;
    }

    template <class M> bool is(M R::*other) const {
        if constexpr (std::is_same_v<M, Text>) {
            auto m = std::get_if<TextMember>(&member);
            return m && *m == other;
        } else {
            auto m = std::get_if<IntMember>(&member);
            return m && *m == other;
        }
    }
};

// A record type is described when it has `static const auto& properties()` returning an array
// of Property<R>, in declaration order.
template <class R>
concept Described = requires {
    { R::properties().size() } -> std::convertible_to<std::size_t>;
    { R::properties()[0].name } -> std::convertible_to<std::string_view>;
};

template <Described R> const Property<R>* findProperty(std::string_view name) {
    for (const auto& property : R::properties()) {
        if (property.name == name) {
            return &property;
        }
    }
    return nullptr;
}

} // namespace core
