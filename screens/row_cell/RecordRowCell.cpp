#include "row_cell/RecordRowCell.hpp"

#include <resources/Resources.hpp>

namespace screens {
namespace {

const toolkit::Color RowTitleColour = toolkit::Color::DarkGreen;
const toolkit::Color RowDetailColour = toolkit::Color::SlateGray;

std::unique_ptr<toolkit::Label> boundLabel(toolkit::Color colour, toolkit::Font font,
                                           toolkit::LayoutOptions placement,
                                           std::string_view path) {
    auto label = std::make_unique<toolkit::Label>();
    label->setTextColor(colour);
    label->setFont(font);
    label->setHorizontalOptions(placement);
    label->bindText(std::string(path));
    return label;
}

} // namespace

RecordRowCell::RecordRowCell() : toolkit::ViewCell() {
    using toolkit::FontAttributes;
    using toolkit::LayoutOptions;
    using toolkit::NamedSize;
    const auto& paths = res::RowBindingPaths;
    // In each row the left label takes the spare room, so the right one keeps to the row's end
    // and never reads as part of the left label's text.

    auto topLeftLabel = boundLabel(
        RowTitleColour, toolkit::Font::systemFontOfSize(NamedSize::Medium, FontAttributes::Bold),
        LayoutOptions::StartAndExpand, paths[0]);
    auto topRightLabel =
        boundLabel(RowDetailColour, toolkit::Font::systemFontOfSize(NamedSize::Medium),
                   LayoutOptions::End, paths[1]);
    auto bottomLeftLabel =
        boundLabel(RowDetailColour, toolkit::Font::systemFontOfSize(NamedSize::Small),
                   LayoutOptions::FillAndExpand, paths[2]);
    auto bottomRightLabel =
        boundLabel(RowDetailColour, toolkit::Font::systemFontOfSize(NamedSize::Small),
                   LayoutOptions::Center, paths[3]);

    auto topRow = std::make_unique<toolkit::StackLayout>();
    topRow->add(std::move(topLeftLabel));
    topRow->add(std::move(topRightLabel));
    topRow->setOrientation(toolkit::StackOrientation::Horizontal);

    auto bottomRow = std::make_unique<toolkit::StackLayout>();
    bottomRow->add(std::move(bottomLeftLabel));
    bottomRow->add(std::move(bottomRightLabel));
    bottomRow->setOrientation(toolkit::StackOrientation::Horizontal);

    auto column = std::make_unique<toolkit::StackLayout>();
    column->add(std::move(topRow));
    column->add(std::move(bottomRow));
    column->setOrientation(toolkit::StackOrientation::Vertical);

    setView(std::move(column));
}

} // namespace screens
