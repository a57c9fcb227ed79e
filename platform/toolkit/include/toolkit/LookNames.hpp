#pragma once
// The names of a view's look values: markup reads them and the device screen writes them, so
// each value has one name in one table.
#include "toolkit/Views.hpp"

#include <optional>
#include <string_view>

namespace toolkit {

std::string_view nameOf(Axis axis);
std::string_view nameOf(Align align);
std::string_view nameOf(TextAlign align);
std::string_view nameOf(TextSize size);
std::string_view nameOf(TextRole role);
std::string_view nameOf(StackRole role);
std::string_view nameOf(ColorName color);

// The value a name stands for; none for a name no value has.
template <class Look> std::optional<Look> parse(std::string_view name);
template <> std::optional<Axis> parse<Axis>(std::string_view name);
template <> std::optional<Align> parse<Align>(std::string_view name);
template <> std::optional<TextAlign> parse<TextAlign>(std::string_view name);
template <> std::optional<TextSize> parse<TextSize>(std::string_view name);
template <> std::optional<TextRole> parse<TextRole>(std::string_view name);
template <> std::optional<StackRole> parse<StackRole>(std::string_view name);
template <> std::optional<ColorName> parse<ColorName>(std::string_view name);

} // namespace toolkit
