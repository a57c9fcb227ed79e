/*
 * Checks that markup builds a page's tree of named views with their settings and tap handlers. It
 * also checks that anything unknown or misplaced is refused with a runtime_error, and that nesting
 * deeper than 64 views gives one fixed message. SamplePage loads its markup in the constructor
 * with a single handler named onGo, so every markup error surfaces as a throw from construction.
 * Last, each look enum value must turn into its markup name and be read back from it.
 */
#include <toolkit/LookNames.hpp>
#include <toolkit/Page.hpp>

#include <gtest/gtest.h>

namespace {

class SamplePage : public toolkit::Page {
public:
    explicit SamplePage(std::string_view markup) {
        // The map binds the name that onTap attributes use to a member function; markup naming any
        // other handler is refused, as the "onMissing" case below shows.
        loadMarkup(markup, {{"onGo", handler(this, &SamplePage::onGo)}});
    }
    void onGo(toolkit::View&, const toolkit::Tap&) { ++taps; }
    // child throws logic_error when no view has that name, or when the named view is of another
    // kind, as the last two checks show.
    template <class V> V& get(std::string_view name) { return child<V>(name); }
    int taps = 0;
};

TEST(MarkupTest, BuildsNamedViewsWithTheirSettingsAndHandlers) {
    SamplePage page(R"(<Page title="Garden">
        <Stack axis="horizontal" spacing="4">
          <Label name="heading" text="Hello" textColor="#1b5e20" textSize="large"
                 bold="true" alignX="center" growX="true"/>
          <Entry name="tag" placeholder="Tag" enabled="false"/>
          <Picker name="family" title="Family"/>
          <Picker name="results" title="Results" inline="true"/>
          <Button name="go" text="Go" onTap="onGo"/>
          <Image name="photo"/><BusyIndicator name="busy"/>
          <RowList name="rows" emptyText="Nothing yet"/>
          <Stack name="values" role="values"/>
        </Stack></Page>)");
    EXPECT_EQ(page.title(), "Garden");
    auto& heading = page.get<toolkit::Label>("heading");
    EXPECT_EQ(heading.text(), "Hello");
    EXPECT_EQ(heading.textColor().hex(), "#1b5e20");
    // textSize and bold combine into one TextStyle, and alignX and growX combine into one
    // Placement below.
    EXPECT_EQ(heading.textStyle(), (toolkit::TextStyle{toolkit::TextSize::Large, true}));
    EXPECT_EQ(heading.placementX(), (toolkit::Placement{toolkit::Align::Center, true}));
    EXPECT_FALSE(page.get<toolkit::Entry>("tag").enabled());
    EXPECT_EQ(page.get<toolkit::Picker>("family").title(), "Family");
    EXPECT_FALSE(page.get<toolkit::Picker>("family").drawnInline());
    EXPECT_TRUE(page.get<toolkit::Picker>("results").drawnInline());
    EXPECT_EQ(page.get<toolkit::RowList>("rows").emptyText(), "Nothing yet");
    EXPECT_EQ(page.get<toolkit::Stack>("values").role(), toolkit::StackRole::Values);
    // The tap reaches onGo through the handler bound in the constructor.
    page.get<toolkit::Button>("go").tap();
    EXPECT_EQ(page.taps, 1);
    EXPECT_THROW(page.get<toolkit::Button>("missing"), std::logic_error);
    EXPECT_THROW(page.get<toolkit::Button>("tag"), std::logic_error) << "wrong kind";
}

TEST(MarkupTest, RejectsWhatItDoesNotKnow) {
    // Each markup breaks one rule, such as an unknown element, attribute, value or handler, or a
    // misplaced view; every one must throw from construction.
    const char* bad[] = {
        "<Page><Label", // not well-formed
        "<Window/>",
        "<Page><Slider/></Page>",
        "<Page><Label colour='red'/></Page>",
        "<Page><Button onTap='onMissing'/></Page>",
        "<Page><Label textColor='green'/></Page>",
        "<Page><Stack axis='diagonal'/></Page>",
        "<Page><Label alignX='middle'/></Page>",
        "<Page><Label bold='yes'/></Page>",
        "<Page><Picker inline='yes'/></Page>",
        "<Page><Label emptyText='None'/></Page>",
        "<Page><Label/><Label/></Page>",
        "<Page><Label><Label/></Label></Page>",
    };
    for (const char* markup : bad) {
        EXPECT_THROW(SamplePage page(markup), std::runtime_error) << markup;
    }
}

TEST(MarkupTest, RefusesViewsNestedTooDeepWithAClearError) {
    // This builds `levels` Stacks nested inside the Page, each closed in turn.
    const auto nested = [](int levels) {
        std::string markup = "<Page>";
        for (int i = 0; i < levels; ++i) {
            markup += "<Stack>";
        }
        for (int i = 0; i < levels; ++i) {
            markup += "</Stack>";
        }
        return markup + "</Page>";
    };
    // 64 levels are taken and 65 is the first refused; 100000 must give the very same message.
    EXPECT_NO_THROW(SamplePage page(nested(64)));
    for (int levels : {65, 100000}) {
        try {
            SamplePage page(nested(levels));
            ADD_FAILURE() << levels << " levels were taken";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "markup <Stack>: views nest deeper than 64 levels");
        }
    }
}

// The markup files and the device screen's page script spell these names; each reads back as
// its value, and a name no value has reads as none.
template <class Look>
void expectNames(std::initializer_list<std::pair<Look, std::string_view>> all) {
    for (auto [value, name] : all) {
        // nameOf and parse must be inverses for each pair in the list.
        EXPECT_EQ(toolkit::nameOf(value), name);
        EXPECT_EQ(toolkit::parse<Look>(name), value) << name;
    }
    // "middle" is a name of none of these enums, so it, like the empty name, must parse to
    // nullopt.
    EXPECT_EQ(toolkit::parse<Look>("middle"), std::nullopt);
    EXPECT_EQ(toolkit::parse<Look>(""), std::nullopt);
}

TEST(MarkupTest, EveryLookValueHasOneNameBothWays) {
    using namespace toolkit;
    expectNames<Axis>({{Axis::Vertical, "vertical"}, {Axis::Horizontal, "horizontal"}});
    expectNames<Align>({{Align::Start, "start"},
                        {Align::Center, "center"},
                        {Align::End, "end"},
                        {Align::Fill, "fill"}});
    expectNames<TextAlign>(
        {{TextAlign::Start, "start"}, {TextAlign::Center, "center"}, {TextAlign::End, "end"}});
    expectNames<TextSize>({{TextSize::Normal, "normal"},
                           {TextSize::Tiny, "tiny"},
                           {TextSize::Small, "small"},
                           {TextSize::Medium, "medium"},
                           {TextSize::Large, "large"}});
}

} // namespace
