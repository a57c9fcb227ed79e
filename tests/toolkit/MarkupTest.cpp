#include <toolkit/Page.hpp>

#include <gtest/gtest.h>

namespace {

class SamplePage : public toolkit::Page {
public:
    explicit SamplePage(std::string_view markup) {
        loadMarkup(markup, {{"onGo", handler(this, &SamplePage::onGo)}});
    }
    void onGo(toolkit::View&, const toolkit::EventArgs&) { ++clicks; }
    template <class V> V& get(std::string_view name) { return child<V>(name); }
    int clicks = 0;
};

TEST(MarkupTest, BuildsNamedViewsWithTheirSettingsAndHandlers) {
    SamplePage page(R"(<Page title="Garden">
        <StackLayout orientation="horizontal" spacing="4">
          <Label name="heading" text="Hello" textColor="#1b5e20" fontSize="large"
                 fontAttributes="bold" horizontalOptions="centerAndExpand"/>
          <Entry name="tag" placeholder="Tag" isEnabled="false"/>
          <Picker name="family" title="Family"/>
          <Button name="go" text="Go" clicked="onGo"/>
          <Image name="photo"/><ActivityIndicator name="busy"/><ListView name="rows"/>
        </StackLayout></Page>)");
    EXPECT_EQ(page.title(), "Garden");
    auto& heading = page.get<toolkit::Label>("heading");
    EXPECT_EQ(heading.text(), "Hello");
    EXPECT_EQ(heading.textColor().hex(), "#1b5e20");
    EXPECT_EQ(heading.font(),
              (toolkit::Font{toolkit::NamedSize::Large, toolkit::FontAttributes::Bold}));
    EXPECT_EQ(heading.horizontalOptions(), toolkit::LayoutOptions::CenterAndExpand);
    EXPECT_FALSE(page.get<toolkit::Entry>("tag").isEnabled());
    EXPECT_EQ(page.get<toolkit::Picker>("family").title(), "Family");
    page.get<toolkit::Button>("go").tap();
    EXPECT_EQ(page.clicks, 1);
    EXPECT_THROW(page.get<toolkit::Button>("missing"), std::logic_error);
    EXPECT_THROW(page.get<toolkit::Button>("tag"), std::logic_error) << "wrong kind";
}

TEST(MarkupTest, RejectsWhatItDoesNotKnow) {
    const char* bad[] = {
        "<Page><Label", // not well-formed
        "<Window/>",
        "<Page><Slider/></Page>",
        "<Page><Label colour='red'/></Page>",
        "<Page><Button clicked='onMissing'/></Page>",
        "<Page><Label textColor='green'/></Page>",
        "<Page><StackLayout orientation='diagonal'/></Page>",
        "<Page><Label/><Label/></Page>",
        "<Page><Label><Label/></Label></Page>",
    };
    for (const char* markup : bad) {
        EXPECT_THROW(SamplePage page(markup), std::runtime_error) << markup;
    }
}

} // namespace
