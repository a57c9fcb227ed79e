/*
 * Maps each look enum to and from its text name through one small table per enum, searched in
 * order. nameOf returns the name listed for a value, or the first entry's name for a value the
 * table lacks. parse returns the value whose name matches exactly, or nothing. Both directions
 * read the same table, so a name from nameOf parses back to its value.
 */
#include "toolkit/LookNames.hpp"

#include <array>
#include <utility>

namespace toolkit {
namespace {

// Each table starts with the value's default.
template <class Look> using Named = std::pair<Look, std::string_view>;

// The first entry is the default, so Vertical stands for any unlisted Axis value.
constexpr std::array<Named<Axis>, 2> AxisNames{{
    {Axis::Vertical, "vertical"},
    {Axis::Horizontal, "horizontal"},
}};
constexpr std::array<Named<Align>, 4> AlignNames{{
    {Align::Fill, "fill"},
    {Align::Start, "start"},
    {Align::Center, "center"},
    {Align::End, "end"},
}};
constexpr std::array<Named<TextAlign>, 3> TextAlignNames{{
    {TextAlign::Start, "start"},
    {TextAlign::Center, "center"},
    {TextAlign::End, "end"},
}};
// Normal leads as the default, though it is not the smallest size.
constexpr std::array<Named<TextSize>, 5> TextSizeNames{{
    {TextSize::Normal, "normal"},
    {TextSize::Tiny, "tiny"},
    {TextSize::Small, "small"},
    {TextSize::Medium, "medium"},
    {TextSize::Large, "large"},
}};
constexpr std::array<Named<TextRole>, 5> TextRoleNames{{
    {TextRole::Plain, "plain"},
    {TextRole::Title, "title"},
    {TextRole::Heading, "heading"},
    {TextRole::FieldLabel, "fieldLabel"},
    {TextRole::Note, "note"},
}};
constexpr std::array<Named<StackRole>, 4> StackRoleNames{{
    {StackRole::Plain, "plain"},
    {StackRole::Screen, "screen"},
    {StackRole::Buttons, "buttons"},
    {StackRole::Values, "values"},
}};
// The drawing holds each named colour's light and dark value under the same name.
constexpr std::array<Named<ColorName>, 5> ColorNames{{
    {ColorName::None, "none"},
    {ColorName::Label, "label"},
    {ColorName::SecondaryLabel, "secondaryLabel"},
    {ColorName::Tint, "tint"},
    {ColorName::Destructive, "destructive"},
}};

// A linear scan is enough: no table holds more than five entries.
template <class Look, std::size_t N>
std::string_view nameIn(const std::array<Named<Look>, N>& table, Look value) {
    for (const auto& [known, name] : table) {
        if (known == value) {
            return name;
        }
    }
    // Only a cast makes a value outside the table: it reads as the default.
    return table.front().second;
}

// Names compare exactly, so "Center" matches no entry and gives nullopt.
template <class Look, std::size_t N>
std::optional<Look> valueIn(const std::array<Named<Look>, N>& table, std::string_view name) {
    for (const auto& [value, known] : table) {
        if (known == name) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace

// An Align cast from a number that no entry holds reads as "fill", its table's first name.
std::string_view nameOf(Axis axis) {
    return nameIn(AxisNames, axis);
}
std::string_view nameOf(Align align) {
    return nameIn(AlignNames, align);
}
std::string_view nameOf(TextAlign align) {
    return nameIn(TextAlignNames, align);
}
std::string_view nameOf(TextSize size) {
    return nameIn(TextSizeNames, size);
}
std::string_view nameOf(TextRole role) {
    return nameIn(TextRoleNames, role);
}
std::string_view nameOf(StackRole role) {
    return nameIn(StackRoleNames, role);
}
std::string_view nameOf(ColorName color) {
    return nameIn(ColorNames, color);
}

// Each parse reads the table its nameOf writes from, so parse<Axis>(nameOf(Axis::Horizontal))
// gives Horizontal.
template <> std::optional<Axis> parse<Axis>(std::string_view name) {
    return valueIn(AxisNames, name);
}
template <> std::optional<Align> parse<Align>(std::string_view name) {
    return valueIn(AlignNames, name);
}
template <> std::optional<TextAlign> parse<TextAlign>(std::string_view name) {
    return valueIn(TextAlignNames, name);
}
template <> std::optional<TextSize> parse<TextSize>(std::string_view name) {
    return valueIn(TextSizeNames, name);
}
template <> std::optional<TextRole> parse<TextRole>(std::string_view name) {
    return valueIn(TextRoleNames, name);
}
template <> std::optional<StackRole> parse<StackRole>(std::string_view name) {
    return valueIn(StackRoleNames, name);
}
template <> std::optional<ColorName> parse<ColorName>(std::string_view name) {
    return valueIn(ColorNames, name);
}

} // namespace toolkit
