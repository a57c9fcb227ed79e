#pragma once
#include <records/ReplyItems.hpp>
#include <toolkit/Flow.hpp>
#include <toolkit/Page.hpp>

#include <cstdint>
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

    toolkit::Flow onFirstLevelChanged(toolkit::View& sender, const toolkit::Choice& args);
    toolkit::Flow onSecondLevelChanged(toolkit::View& sender, const toolkit::Choice& args);
    toolkit::Flow onThirdLevelChanged(toolkit::View& sender, const toolkit::Choice& args);
    void onClearFourthClicked(toolkit::View& sender, const toolkit::Tap& args);
    void onNavigateClicked(toolkit::View& sender, const toolkit::Tap& args);

    // The loads; each runs to its first wait and reports every outcome on the screen.
    toolkit::Flow loadRecordImage(toolkit::Text firstLevelText);
    toolkit::Flow loadSecondLevel(toolkit::Text firstLevelText);
    toolkit::Flow loadThirdLevel(toolkit::Text secondLevelText, toolkit::Text firstLevelText);
    toolkit::Flow loadFourthLevel(toolkit::Text secondLevelText, toolkit::Text thirdLevelText,
                                  toolkit::Text firstLevelText);

private:
    std::optional<std::vector<records::FourthLevelItem>> fourthLevelItems;
    std::optional<std::vector<records::SecondLevelItem>> secondLevelItems;
    std::optional<std::vector<records::ThirdLevelItem>> thirdLevelItems;
    toolkit::Text imageNameText;
    std::optional<std::vector<records::ImageLookupItem>> imageLookupItems;
    toolkit::Image* recordImage = nullptr;
    toolkit::Picker* firstLevelPicker = nullptr;
    toolkit::Picker* secondLevelPicker = nullptr;
    toolkit::Picker* thirdLevelPicker = nullptr;
    toolkit::Button* firstButton = nullptr;
    toolkit::Button* secondButton = nullptr;
    toolkit::BusyIndicator* busyIndicator = nullptr;
    toolkit::Picker* fourthLevelPicker = nullptr;

    // Bumped when a level's load starts or a choice above it changes: a reply is applied only
    // while the turn it was asked in is still current, so a late reply cannot mix the items of
    // an old choice into the list of a new one.
    struct Turns {
        std::uint64_t picture = 0;
        std::uint64_t secondLevel = 0;
        std::uint64_t thirdLevel = 0;
        std::uint64_t fourthLevel = 0;
    } turns;
};

} // namespace screens
