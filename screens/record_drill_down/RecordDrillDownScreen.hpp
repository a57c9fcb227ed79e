#pragma once
#include "requests/RecordPicture.hpp"
#include "requests/ScreenRequests.hpp"
#include <cstdint>

#include <core/Flow.hpp>
#include <records/ReplyItems.hpp>
#include <remote/RecordRequest.hpp>
#include <toolkit/Page.hpp>

#include <optional>
#include <vector>

namespace screens {

// Shops for the care of a stored plant in four steps: the plant (with its picture), then a care
// topic, a product and its offers, each list loaded from the plant service for the choices above
// it. Changing a choice empties the lists below it.
class RecordDrillDownScreen : public toolkit::Page {
public:
    RecordDrillDownScreen();

    void fillFirstLevel();

    core::Flow onFirstLevelChanged(toolkit::View& sender, const toolkit::Choice& args);
    core::Flow onSecondLevelChanged(toolkit::View& sender, const toolkit::Choice& args);
    core::Flow onThirdLevelChanged(toolkit::View& sender, const toolkit::Choice& args);
    void onClearFourthClicked(toolkit::View& sender, const toolkit::Tap& args);
    void onNavigateClicked(toolkit::View& sender, const toolkit::Tap& args);

    // The loads; each runs to its first wait and reports every outcome on the screen.
    RecordPicture& recordPicture() { return picture; }
    core::Flow loadSecondLevel(std::int32_t firstLevelPlant);
    core::Flow loadThirdLevel(core::Text secondLevelText, std::int32_t firstLevelPlant);
    core::Flow loadFourthLevel(core::Text secondLevelText, core::Text thirdLevelText,
                               std::int32_t firstLevelPlant);

private:
    std::optional<std::vector<records::FourthLevelItem>> fourthLevelItems;
    std::optional<std::vector<records::SecondLevelItem>> secondLevelItems;
    std::optional<std::vector<records::ThirdLevelItem>> thirdLevelItems;
    toolkit::Image* recordImage = nullptr;
    toolkit::Picker* firstLevelPicker = nullptr;
    toolkit::Picker* secondLevelPicker = nullptr;
    toolkit::Picker* thirdLevelPicker = nullptr;
    toolkit::Button* firstButton = nullptr;
    toolkit::Button* secondButton = nullptr;
    toolkit::BusyIndicator* busyIndicator = nullptr;
    toolkit::Picker* fourthLevelPicker = nullptr;

    // A level's turn passes when its load starts or a choice above it changes: a reply is applied
    // only in the turn it was asked in, so a late reply cannot mix the items of an old choice
    // into the list of a new one.
    remote::Turn secondLevelTurn;
    remote::Turn thirdLevelTurn;
    remote::Turn fourthLevelTurn;
    // The indicator and the clear button, shared by the three list loads.
    BusyState busy;
    RecordPicture picture;
};

} // namespace screens
