#include "row_cell/RecordRowCell.hpp"

#include <resources/Resources.hpp>

namespace screens {
namespace {

// Named colours: the drawing gives each its light and its dark value.
const toolkit::Color RowTitleColour = toolkit::Color::named(toolkit::ColorName::Label);
const toolkit::Color RowDetailColour = toolkit::Color::named(toolkit::ColorName::SecondaryLabel);

std::unique_ptr<toolkit::Label> boundLabel(toolkit::Color colour, toolkit::TextStyle style,
                                           toolkit::Placement placement, std::string_view path) {
    auto label = std::make_unique<toolkit::Label>();
    label->setTextColor(colour);
    label->setTextStyle(style);
    label->setPlacementX(placement);
    label->bindText(std::string(path));
    return label;
}

} // namespace

RecordRowCell::RecordRowCell() : toolkit::RowView() {
    using toolkit::Align;
    using toolkit::TextSize;
    const auto& paths = res::RowBindingPaths;
    // In each row the left label takes the spare room, so the right one keeps to the row's end
    // and never reads as part of the left label's text.

    auto topLeftLabel =
        boundLabel(RowTitleColour, {TextSize::Medium, true}, {Align::Start, true}, paths[0]);
    auto topRightLabel =
        boundLabel(RowDetailColour, {TextSize::Medium}, {Align::End, false}, paths[1]);
    auto bottomLeftLabel =
        boundLabel(RowDetailColour, {TextSize::Small}, {Align::Fill, true}, paths[2]);
    auto bottomRightLabel =
        boundLabel(RowDetailColour, {TextSize::Small}, {Align::Center, false}, paths[3]);

    auto topRow = std::make_unique<toolkit::Stack>();
    topRow->add(std::move(topLeftLabel));
    topRow->add(std::move(topRightLabel));
    topRow->setAxis(toolkit::Axis::Horizontal);

    auto bottomRow = std::make_unique<toolkit::Stack>();
    bottomRow->add(std::move(bottomLeftLabel));
    bottomRow->add(std::move(bottomRightLabel));
    bottomRow->setAxis(toolkit::Axis::Horizontal);

    auto column = std::make_unique<toolkit::Stack>();
    column->add(std::move(topRow));
    column->add(std::move(bottomRow));
    column->setAxis(toolkit::Axis::Vertical);

    setView(std::move(column));
}

} // namespace screens
