/*
 * Exercises the drill-down screen through its pickers, buttons and alerts against a scripted test
 * server that answers by address prefix. The fixture points the remote service at that server,
 * stores plants before the screen opens, and builds every expected address with the same resource
 * texts and escaping the screen uses. Replies can be held behind shared gates, and the tests
 * combine this with choices that do or do not wait for the loop. Together these check what each
 * choice asks, what it empties at once, and what it shows once its replies come. A parameterized
 * suite races two choices so that a stale reply arrives while a newer load is out, and checks that
 * the stale reply is dropped.
 */
#include "support/AppDriver.hpp"
#include "support/Plants.hpp"
#include "support/Replies.hpp"
#include "support/TestServer.hpp"

#include <net/Uri.hpp>
#include <record_drill_down/RecordDrillDownScreen.hpp>
#include <records/LocalStore.hpp>
#include <records/ReplyItems.hpp>
#include <remote/RemoteQuery.hpp>
#include <resources/Resources.hpp>
#include <start_screen/StartScreen.hpp>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// The id of the stored plant with this tag, as a choice of it names it; one that no plant has for
// a tag not stored.
std::int32_t idOf(const char* tag) {
    // A new store is opened for each lookup. Callers here pass tags that are stored once, so it
    // never matters which of several equal tags findRecord would return.
    records::LocalStore store;
    const auto found = store.findRecord(tag);
    // The missing-record test loads every level with the id for "ghost". It expects the
    // record-missing alert and no request at all.
    return found ? found->id : 999'999;
}

using core::Text;
using screens::RecordDrillDownScreen;
using support::listReply;
using support::ScriptedReply;
using support::str;
using Strings = std::vector<std::string>;

// Two family texts are taken by index from the resource list, so that the expected addresses carry
// exactly the text the screen sends for a stored family.
const std::string Rosaceae(res::ChoiceItemTexts[17]);
const std::string Lamiaceae(res::ChoiceItemTexts[12]);

using Offer = std::array<Text, 4>;

// An offer reply; an absent field is left out of its object.
std::string offerReply(const std::vector<Offer>& offers) {
    auto array = nlohmann::json::array();
    for (const auto& offer : offers) {
        auto object = nlohmann::json::object();
        for (std::size_t i = 0; i < offer.size(); ++i) {
            // Slots map by position to FourthLevelItem's property names, and an empty slot leaves
            // its key out instead of writing null. For example, {nullopt, "Garden Co", "S",
            // "8.00"} gives an object with three keys and no first field.
            if (offer[i]) {
                object[str(records::FourthLevelItem::properties()[i].name)] = *offer[i];
            }
        }
        array.push_back(object);
    }
    return array.dump();
}

// The relative address of a load for a plant, with the level links after its six parts.
std::string address(std::string_view head, std::string_view key, std::string_view family,
                    const Strings& levels = {}) {
    // Key and family are escaped, while the joining and constant texts go in as they are. The
    // escaping test writes the escaped forms out by hand to check this same shape.
    std::string relative = str(head) + net::escapeData(key) + str(res::AddressJoinText) +
                           net::escapeData(family) + str(res::ConstantLinkText) +
                           str(res::RequestConstantText);
    // There are two link texts, so levels holds at most two entries: the topic, then the product.
    const std::array<std::string_view, 2> links{res::SecondLevelLink, res::ThirdLevelLink};
    for (std::size_t i = 0; i < levels.size(); ++i) {
        // Example: head ThirdLevelHead, key "rose", family F and levels {"Pruning"} give the head,
        // then rose, the join text, F, the two constant texts, SecondLevelLink and Pruning.
        relative += str(links[i]) + net::escapeData(levels[i]);
    }
    return relative;
}

// Its helpers are public: the late-reply cases below drive it from outside.
class DrillDownFlowTest : public ::testing::Test {
public:
    // The base address is set before any screen exists, so every query the screen makes reaches
    // this test server. The destructor resets it so the next test does not inherit it.
    DrillDownFlowTest() { remote::setServiceBaseAddressForTesting(server.baseAddress()); }
    ~DrillDownFlowTest() override { remote::setServiceBaseAddressForTesting(std::nullopt); }

    // Stores plants in the application's sandbox, before the screen lists them.
    void store(const std::vector<std::pair<Text, Text>>& plants) {
        std::vector<records::StoredRecord> records;
        records.reserve(plants.size());
        for (const auto& [key, family] : plants) {
            // Every plant is stored with "Gloria" as its second field. A nullopt key stores a
            // plant without its text, which the no-text test uses.
            records.push_back(support::plant(key, "Gloria", family));
        }
        support::storePlants(std::move(records));
    }

    RecordDrillDownScreen& openScreen() {
        // Each tap on shopButton presents a new screen on top, and top returns the newest one. The
        // presenting test relies on that.
        app.tap("shopButton");
        return app.top<RecordDrillDownScreen>();
    }

    // The service's answers for a plant and the choices below it; a reply with a gate waits
    // for it to open.
    using GatePtr = std::shared_ptr<support::Gate>;
    void servePicture(std::string_view key, std::string_view family, std::string body,
                      const GatePtr& gate = nullptr) {
        // The picture lookup address carries no level links: only key and family.
        serve(address(res::ImageLookupHead, key, family), std::move(body), gate);
    }
    void serveTopics(std::string_view key, std::string_view family, const Strings& topics,
                     const GatePtr& gate = nullptr) {
        serve(address(res::SecondLevelHead, key, family),
              listReply<records::SecondLevelItem>(topics), gate);
    }
    void serveProducts(std::string_view key, std::string_view family, std::string_view topic,
                       const Strings& products, const GatePtr& gate = nullptr) {
        serve(address(res::ThirdLevelHead, key, family, {str(topic)}),
              listReply<records::ThirdLevelItem>(products), gate);
    }
    void serveOffers(std::string_view key, std::string_view family, std::string_view topic,
                     std::string_view product, std::string body, const GatePtr& gate = nullptr) {
        serve(address(res::FourthLevelHead, key, family, {str(topic), str(product)}),
              std::move(body), gate);
    }
    // Replies are registered by address prefix. The empty-array test serves the same address a
    // second time and expects the newer reply to be used.
    void serve(std::string prefix, std::string body, const GatePtr& gate = nullptr) {
        auto reply = ScriptedReply::json(std::move(body));
        // A single gate may hold several replies. The plant-choice test holds both the picture and
        // the topics with one gate and releases them together.
        reply.gate = gate;
        server.on(std::move(prefix), reply);
    }

    // A rose with two topics, two products under "Pruning" and offers for "Shears".
    void serveRose() {
        servePicture("rose", Rosaceae, listReply<records::ImageLookupItem>({"rose.jpg"}));
        serveTopics("rose", Rosaceae, {"Pruning", "Feeding"});
        serveProducts("rose", Rosaceae, "Pruning", {"Shears", "Gloves"});
        // Feeding has one product and no offers served, so walking down Feeding would find no
        // offer reply.
        serveProducts("rose", Rosaceae, "Feeding", {"Rose food"});
        serveOffers("rose", Rosaceae, "Pruning", "Shears",
                    offerReply({{"Bypass shears", "Garden Co", "M", "19.90"}}));
        serveOffers("rose", Rosaceae, "Pruning", "Gloves",
                    offerReply({{"Leather gloves", "Garden Co", "L", "12.50"}}));
    }
    // Chooses the first item on every level and answers the offers' alert.
    void walkDown() {
        // The next choice follows each app.choose at once. This relies on app.choose letting the
        // loads it starts finish, unlike picker(name).choose.
        app.choose("plantPicker", 0);
        app.choose("topicPicker", 0);
        app.choose("productPicker", 0);
        // The offers only appear after their alert is answered, so the walk ends by dismissing it.
        app.dismissAlert(res::FourthLevelLoadedText);
    }

    toolkit::Picker& picker(std::string_view name) { return app.find<toolkit::Picker>(name); }
    // Chooses without waiting for the loop, once the service has received the `requests` the
    // choice sends: a later choice then supersedes a request under way, not one never sent.
    void chooseSent(std::string_view name, int index, std::size_t requests) {
        const auto before = server.requestCount();
        // picker(name).choose does not run the loop, so the request just sent is still under way
        // when the test's next choice is made.
        picker(name).choose(index);
        // Example: a plant choice sends picture and topics, so requests is 2; a topic or product
        // choice sends 1.
        ASSERT_TRUE(server.waitForRequests(before + requests));
    }
    Strings itemsOf(std::string_view name) {
        Strings texts;
        for (const auto& item : picker(name).items()) {
            texts.push_back(item.value_or("<none>"));
        }
        return texts;
    }
    bool busy() { return app.find<toolkit::BusyIndicator>("busyIndicator").busy(); }
    bool firstButtonEnabled() { return app.find<toolkit::Button>("actionButton").enabled(); }
    std::string pictureShown() { return app.find<toolkit::Image>("recordImage").source(); }
    std::string pictureNamed() { return app.find<toolkit::Image>("recordImage").description(); }
    std::string picture(std::string_view family, std::string_view name) {
        // The address the picture view should show is the base address, then the escaped family,
        // the image link text and the escaped name, with no head or key.
        return server.baseAddress() + net::escapeData(family) + str(res::ImageAddressLink) +
               net::escapeData(name);
    }

    // The request targets whose relative address starts with `head`.
    Strings sent(std::string_view head) {
        Strings found;
        for (const auto& target : server.targets()) {
            // Server targets start with a slash, which the relative addresses built by address()
            // do not have.
            if (target.starts_with("/" + str(head))) {
                found.push_back(target);
            }
        }
        return found;
    }

    // Answers every alert on screen, returning their messages in order.
    Strings answerAll() {
        Strings messages;
        // The loop runs until no alert is left, so alerts queued behind the first are read too. A
        // test expecting one message fails if a second one was shown.
        while (const auto* shown = app.alert()) {
            messages.push_back(shown->message);
            app.answer(res::DismissText);
        }
        return messages;
    }

    // Declared before app, so the server is constructed first and destroyed after the driver. The
    // app's queries can still reach it while the driver is torn down.
    support::TestServer server;
    support::AppDriver app;
};

// ---- Opening the screen ----

TEST_F(DrillDownFlowTest, EmptyStoreLeavesEveryPickerEmptyAndAsksNothing) {
    openScreen();
    for (auto name : {"plantPicker", "topicPicker", "productPicker", "offerPicker"}) {
        EXPECT_TRUE(itemsOf(name).empty()) << name;
        EXPECT_EQ(picker(name).selectedIndex(), -1) << name;
    }
    EXPECT_EQ(pictureShown(), "");
    EXPECT_FALSE(busy());
    EXPECT_TRUE(firstButtonEnabled());
    EXPECT_TRUE(app.find<toolkit::Button>("homeButton").enabled());
    EXPECT_EQ(app.alert(), nullptr);
    // With nothing stored, opening the screen must not reach the service at all.
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(DrillDownFlowTest, FirstPickerListsStoredKeysByIdAndAChoiceAmongEqualKeysIsThePlantChosen) {
    // Two plants share the tag rose in different families. The picker shows both, so the choice
    // has to go by position.
    store({{"rose", Rosaceae}, {"lavender", Lamiaceae}, {"rose", Lamiaceae}});
    openScreen();
    EXPECT_EQ(itemsOf("plantPicker"), (Strings{"rose", "lavender", "rose"}));
    EXPECT_EQ(picker("plantPicker").selectedIndex(), -1);
    EXPECT_EQ(server.requestCount(), 0u) << "building the screen starts no load";

    serveRose();
    // The second rose, of its own family: never the first plant of the same tag.
    app.choose("plantPicker", 2);
    // Only a topics request for the Lamiaceae rose proves the third entry was chosen by its place
    // and not looked up by its tag.
    EXPECT_EQ(sent(res::SecondLevelHead),
              (Strings{"/" + address(res::SecondLevelHead, "rose", Lamiaceae)}));
}

TEST_F(DrillDownFlowTest, ShopButtonPresentsANewScreenAndHomePresentsANewStartScreen) {
    auto& first = openScreen();
    // Depth goes 1, 2, 3: each button presents on top and nothing is dismissed. The second shop
    // screen is a different object from the first.
    EXPECT_EQ(app.modalDepth(), 1u);
    app.tap("homeButton");
    EXPECT_EQ(app.modalDepth(), 2u);
    EXPECT_NO_THROW(app.top<screens::StartScreen>());
    auto& second = openScreen();
    EXPECT_EQ(app.modalDepth(), 3u);
    EXPECT_NE(&first, &second);
}

// ---- Choices ----

TEST_F(DrillDownFlowTest, PlantChoiceAsksPictureAndTopicsWithItsTextAndEmptiesLowerPickersAtOnce) {
    store({{"rose", Rosaceae}, {"lavender", Lamiaceae}});
    serveRose();
    openScreen();
    walkDown();
    ASSERT_FALSE(itemsOf("offerPicker").empty());
    EXPECT_EQ(pictureShown(), picture(Rosaceae, "rose.jpg"));

    // Clearing the server means the targets checked afterwards are only those sent by the lavender
    // choice.
    server.clear();
    const auto held = std::make_shared<support::Gate>();
    servePicture("lavender", Lamiaceae, listReply<records::ImageLookupItem>({"lav.jpg"}), held);
    serveTopics("lavender", Lamiaceae, {"Harvest"}, held);
    // No loop runs after this choice, so the checks below see only what the screen does
    // synchronously on choosing.
    picker("plantPicker").choose(1);
    // Before any reply: the lower pickers are empty, the picture is the old one, and so is its
    // name.
    EXPECT_TRUE(itemsOf("topicPicker").empty());
    EXPECT_TRUE(itemsOf("productPicker").empty());
    EXPECT_TRUE(itemsOf("offerPicker").empty());
    EXPECT_EQ(pictureShown(), picture(Rosaceae, "rose.jpg"));
    EXPECT_EQ(pictureNamed(), support::pictureOf("rose"));
    EXPECT_TRUE(busy());

    // Opening the gate releases the picture and the topics together, and runUntilIdle lets the
    // screen take both in.
    held->open();
    app.runUntilIdle();
    auto targets = server.targets();
    // Sorted because the picture and topics requests go out together and may arrive in either
    // order.
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets, (Strings{"/" + address(res::ImageLookupHead, "lavender", Lamiaceae),
                                "/" + address(res::SecondLevelHead, "lavender", Lamiaceae)}));
    EXPECT_EQ(itemsOf("topicPicker"), Strings{"Harvest"});
    EXPECT_EQ(pictureShown(), picture(Lamiaceae, "lav.jpg"));
    EXPECT_EQ(pictureNamed(), support::pictureOf("lavender"));
    EXPECT_EQ(app.alert(), nullptr);
}

TEST_F(DrillDownFlowTest, TopicChoiceEmptiesProductsAndOffersButKeepsPlantAndPicture) {
    store({{"rose", Rosaceae}});
    serveRose();
    openScreen();
    walkDown();
    server.clear();
    const auto held = std::make_shared<support::Gate>();
    // Only the Feeding products are held. Everything else stays as the walk left it.
    serveProducts("rose", Rosaceae, "Feeding", {"Rose food"}, held);

    // Choosing Feeding empties products and offers at once, but leaves the topics, the plant
    // selection and the picture as they were.
    picker("topicPicker").choose(1);
    EXPECT_TRUE(itemsOf("productPicker").empty());
    EXPECT_TRUE(itemsOf("offerPicker").empty());
    EXPECT_EQ(itemsOf("topicPicker"), (Strings{"Pruning", "Feeding"}));
    EXPECT_EQ(picker("plantPicker").selectedIndex(), 0);
    held->open();
    app.runUntilIdle();

    EXPECT_EQ(itemsOf("productPicker"), Strings{"Rose food"});
    EXPECT_EQ(pictureShown(), picture(Rosaceae, "rose.jpg"));
    // A topic choice sends only the products request: no picture and no topics are asked again.
    EXPECT_EQ(server.targets(),
              (Strings{"/" + address(res::ThirdLevelHead, "rose", Rosaceae, {"Feeding"})}));
}

TEST_F(DrillDownFlowTest, OffersAlertComesBeforeItsItemsWhichJoinFirstAndFourthField) {
    store({{"rose", Rosaceae}});
    serveRose();
    // Served after serveRose, this replaces Gloves' single offer with four. One of them has every
    // field absent.
    serveOffers("rose", Rosaceae, "Pruning", "Gloves",
                offerReply({{"Leather gloves", "Garden Co", "L", "12.50"},
                            {"Cotton gloves", "Garden Co", "M", std::nullopt},
                            {std::nullopt, "Garden Co", "S", "8.00"},
                            {std::nullopt, std::nullopt, std::nullopt, std::nullopt}}));
    openScreen();
    walkDown();
    const auto sep = str(res::FourthLevelSeparator);
    // Only the first and fourth fields are shown, joined by the separator. Size and shop are never
    // part of the item.
    EXPECT_EQ(itemsOf("offerPicker"), Strings{"Bypass shears" + sep + "19.90"});

    // A new product keeps the old offers until the new ones have been announced.
    app.choose("productPicker", 1);
    // The success alert shows while the Shears offer is still listed. The new items replace it
    // only after the alert is dismissed.
    ASSERT_NE(app.alert(), nullptr);
    EXPECT_EQ(app.alert()->title, res::SuccessTitleText);
    EXPECT_EQ(app.alert()->message, res::FourthLevelLoadedText);
    EXPECT_EQ(itemsOf("offerPicker"), Strings{"Bypass shears" + sep + "19.90"});
    app.dismissAlert(res::FourthLevelLoadedText);
    // An absent field is the empty text, the first one too.
    EXPECT_EQ(itemsOf("offerPicker"), (Strings{"Leather gloves" + sep + "12.50",
                                               "Cotton gloves" + sep, sep + "8.00", sep}));
    EXPECT_EQ(app.alert(), nullptr);
}

// ---- Addresses ----

TEST_F(DrillDownFlowTest, ValuesReachTheServiceEscapedAndFixedTextsAsTheyAre) {
    // Each value holds characters that must be escaped in an address: space, ampersand, question
    // mark, hash, slash and braces.
    const std::string key = "Tag & Co?#/{x} y";
    const std::string family = "Rosa {wild}/a&b";
    const std::string topic = "Feed & water?";
    const std::string product = "Mulch #1/2";
    const std::string name = "a b/c.jpg";
    store({{key, family}});
    servePicture(key, family, listReply<records::ImageLookupItem>({name}));
    serveTopics(key, family, {topic});
    serveProducts(key, family, topic, {product});
    serveOffers(key, family, topic, product, offerReply({{"Bag", "Shop", "10l", "4.00"}}));
    openScreen();
    walkDown();

    // Written out by hand, so that the escaping itself is checked.
    const std::string plant = "Tag%20%26%20Co%3F%23%2F%7Bx%7D%20y" + str(res::AddressJoinText) +
                              "Rosa%20%7Bwild%7D%2Fa%26b" + str(res::ConstantLinkText) +
                              str(res::RequestConstantText);
    const std::string topicPart = str(res::SecondLevelLink) + "Feed%20%26%20water%3F";
    const std::string productPart = str(res::ThirdLevelLink) + "Mulch%20%231%2F2";
    auto targets = server.targets();
    std::sort(targets.begin(), targets.end());
    Strings expected{
        "/" + str(res::ImageLookupHead) + plant,
        "/" + str(res::SecondLevelHead) + plant,
        "/" + str(res::ThirdLevelHead) + plant + topicPart,
        "/" + str(res::FourthLevelHead) + plant + topicPart + productPart,
    };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(targets, expected);
    // The picture address is escaped like the request addresses: family and name are escaped, and
    // the link text is not.
    EXPECT_EQ(pictureShown(), server.baseAddress() + "Rosa%20%7Bwild%7D%2Fa%26b" +
                                  str(res::ImageAddressLink) + "a%20b%2Fc.jpg");
    EXPECT_EQ(itemsOf("offerPicker"), Strings{"Bag" + str(res::FourthLevelSeparator) + "4.00"});
}

// The service's long words carry soft hyphens where they may break on screen: the pickers show
// them so, and a choice is sent as it reads, so that the service matches it as it knows it.
TEST_F(DrillDownFlowTest, AChoiceIsShownWithItsSoftHyphensAndSentWithout) {
    // The UTF-8 encoding of the soft hyphen, whose escaped form is the %C2%AD sought below.
    const std::string softHyphen = "\u00ad";
    const std::string topic = "Schädlings" + softHyphen + "bekämpfung";
    const std::string product = "Schmier" + softHyphen + "seifen" + softHyphen + "spray";
    store({{"ROSE-07", Rosaceae}});
    servePicture("ROSE-07", Rosaceae, listReply<records::ImageLookupItem>({"rose.svg"}));
    serveTopics("ROSE-07", Rosaceae, {topic});
    // Products and offers are served under texts without soft hyphens. Those requests only match
    // if the screen strips them from the chosen item.
    serveProducts("ROSE-07", Rosaceae, "Schädlingsbekämpfung", {product});
    serveOffers("ROSE-07", Rosaceae, "Schädlingsbekämpfung", "Schmierseifenspray",
                offerReply({{product, "Shop", "1 l", "4,99 £"}}));
    openScreen();
    walkDown();

    EXPECT_EQ(itemsOf("topicPicker"), Strings{topic});
    EXPECT_EQ(itemsOf("productPicker"), Strings{product});
    EXPECT_EQ(itemsOf("offerPicker"), Strings{product + str(res::FourthLevelSeparator) + "4,99 £"});
    // No request may carry a soft hyphen, in any part of its address.
    for (const auto& target : server.targets()) {
        EXPECT_EQ(target.find("%C2%AD"), std::string::npos) << target;
    }
}

// ---- The handlers' checks ----

TEST_F(DrillDownFlowTest, HandlersWithoutTheirSelectionShowOneAlertAndAskNothing) {
    using Handler = core::Flow (RecordDrillDownScreen::*)(toolkit::View&, const toolkit::Choice&);
    struct Case {
        const char* name;
        int levelsChosen; // plant, then topic
        // A pointer to a member handler, called directly below with an empty Choice.
        Handler handler;
        std::string_view message;
    };
    // The product handler checks from the top: with nothing chosen only the plant is missing.
    const Case cases[] = {
        {"product handler, nothing chosen", 0, &RecordDrillDownScreen::onThirdLevelChanged,
         res::FirstLevelMissingText},
        {"plant handler, nothing chosen", 0, &RecordDrillDownScreen::onFirstLevelChanged,
         res::FirstLevelMissingText},
        {"topic handler, nothing chosen", 0, &RecordDrillDownScreen::onSecondLevelChanged,
         res::SecondLevelMissingText},
        {"product handler, plant chosen", 1, &RecordDrillDownScreen::onThirdLevelChanged,
         res::SecondLevelMissingText},
        {"topic handler, plant chosen", 1, &RecordDrillDownScreen::onSecondLevelChanged,
         res::SecondLevelMissingText},
        {"product handler, plant and topic chosen", 2, &RecordDrillDownScreen::onThirdLevelChanged,
         res::ThirdLevelMissingText},
    };
    store({{"rose", Rosaceae}});
    serveRose();
    auto& screen = openScreen();
    // chosen lives outside the loop. Cases are ordered by levelsChosen, and levels chosen for one
    // case stay chosen for the next, so the table's order matters.
    int chosen = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (; chosen < c.levelsChosen; ++chosen) {
            // Level 0 is the plant picker and level 1 the topic picker; serveRose answers both.
            app.choose(chosen == 0 ? "plantPicker" : "topicPicker", 0);
        }
        const auto requests = server.requestCount();
        const auto products = itemsOf("productPicker");
        (screen.*c.handler)(screen, {});
        app.runUntilIdle();
        ASSERT_NE(app.alert(), nullptr);
        EXPECT_EQ(app.alert()->title, res::ProblemTitleText);
        EXPECT_EQ(answerAll(), Strings{str(c.message)});
        // The check must stop the handler before any request goes out, and before the product
        // picker changes.
        EXPECT_EQ(server.requestCount(), requests);
        EXPECT_EQ(itemsOf("productPicker"), products);
    }
}

TEST_F(DrillDownFlowTest, PlantWithoutTextAsksItsPictureButNoTopics) {
    store({{std::nullopt, Rosaceae}});
    openScreen();
    ASSERT_EQ(itemsOf("plantPicker"), Strings{"<none>"});
    app.choose("plantPicker", 0);
    const auto messages = answerAll();
    // Other alerts may be shown as well, so the empty-text message is searched for among all of
    // them rather than matched alone.
    EXPECT_NE(std::find(messages.begin(), messages.end(), res::FirstLevelEmptyText),
              messages.end());
    EXPECT_TRUE(sent(res::SecondLevelHead).empty());
    EXPECT_FALSE(busy());
    EXPECT_TRUE(firstButtonEnabled());
}

// ---- Failures of the loads ----

TEST_F(DrillDownFlowTest, KeyWithoutStoredRecordShowsOneAlertAndNoBusyStateAndSendsNothing) {
    // Each load is given the id for "ghost", which finds no stored record.
    const std::pair<const char*, std::function<void(RecordDrillDownScreen&)>> loads[] = {
        {"picture", [](RecordDrillDownScreen& s) { s.recordPicture().load(idOf("ghost")); }},
        {"topics", [](RecordDrillDownScreen& s) { s.loadSecondLevel(idOf("ghost")); }},
        {"products", [](RecordDrillDownScreen& s) { s.loadThirdLevel("Pruning", idOf("ghost")); }},
        {"offers",
         [](RecordDrillDownScreen& s) { s.loadFourthLevel("Pruning", "Shears", idOf("ghost")); }},
    };
    store({{"rose", Rosaceae}});
    auto& screen = openScreen();
    for (const auto& [name, load] : loads) {
        SCOPED_TRACE(name);
        load(screen);
        app.runUntilIdle();
        EXPECT_FALSE(busy());
        EXPECT_TRUE(firstButtonEnabled());
        // Each load reports exactly one alert, with the record-missing text.
        EXPECT_EQ(answerAll(), Strings{str(res::RecordMissingText)});
    }
    // None of the four loads reached the service.
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(DrillDownFlowTest, EmptyArrayLeavesTopicsAndProductsAsTheyAreWithoutAlert) {
    store({{"rose", Rosaceae}});
    // An empty picture list and an empty topic list: nothing to show, and no alert.
    servePicture("rose", Rosaceae, "[]");
    serveTopics("rose", Rosaceae, {});
    openScreen();
    app.choose("plantPicker", 0);
    EXPECT_EQ(app.alert(), nullptr);
    EXPECT_TRUE(itemsOf("topicPicker").empty());
    EXPECT_FALSE(busy());
    EXPECT_TRUE(firstButtonEnabled());

    serveTopics("rose", Rosaceae, {"Pruning"});
    serveProducts("rose", Rosaceae, "Pruning", {});
    auto& screen = app.top<RecordDrillDownScreen>();
    // The topics are loaded again directly, now that the rose topics address answers with Pruning.
    screen.loadSecondLevel(idOf("rose"));
    app.runUntilIdle();
    app.choose("topicPicker", 0);
    EXPECT_EQ(app.alert(), nullptr);
    EXPECT_TRUE(itemsOf("productPicker").empty());
    EXPECT_FALSE(busy());
}

TEST_F(DrillDownFlowTest, EmptyOffersArrayStillAlertsAndThenEmptiesTheOffers) {
    store({{"rose", Rosaceae}});
    serveRose();
    // Replaces the Gloves offers with an empty array, so the second product has no offers.
    serveOffers("rose", Rosaceae, "Pruning", "Gloves", "[]");
    openScreen();
    walkDown();
    ASSERT_FALSE(itemsOf("offerPicker").empty());
    app.choose("productPicker", 1);
    // Even with no offers, the success alert is shown and must be answered before the list
    // empties.
    app.dismissAlert(res::FourthLevelLoadedText);
    EXPECT_TRUE(itemsOf("offerPicker").empty());
}

// The picture lookup is held by both screens that show a picture, and tested over both
// (RecordPictureTest).

// The kinds of failure are the query's to tell apart; the screen shows the request error with
// the busy indicator off. A topic without its text is refused because this screen asks for it.
TEST_F(DrillDownFlowTest, UnusableReplyEndsInTheRequestErrorAndTheButtonReturnsAfterIt) {
    struct Case {
        const char* name = "";
        ScriptedReply reply;
    };
    const Case cases[] = {
        {"not JSON", ScriptedReply::json("<html>busy</html>")},
        {"an item without its first field", ScriptedReply::json(R"([{"other":"x"}])")},
    };
    store({{"rose", Rosaceae}});
    auto& screen = openScreen();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same topics address is served again for each case, replacing the previous case's
        // reply.
        server.on(address(res::SecondLevelHead, "rose", Rosaceae), c.reply);
        screen.loadSecondLevel(idOf("rose"));
        app.runUntilIdle();
        ASSERT_NE(app.alert(), nullptr);
        EXPECT_EQ(app.alert()->title, res::ProblemTitleText);
        EXPECT_TRUE(support::isRequestErrorMessage(app.alert()->message)) << app.alert()->message;
        EXPECT_FALSE(busy());
        // The indicator is already off, but the button stays off until the alert is answered.
        EXPECT_FALSE(firstButtonEnabled()) << "the button returns once the alert is answered";
        app.answer(res::DismissText);
        EXPECT_TRUE(firstButtonEnabled());
        EXPECT_EQ(app.alert(), nullptr);
        EXPECT_TRUE(itemsOf("topicPicker").empty());
    }
}

TEST_F(DrillDownFlowTest, StoreFailureEndsInTheRequestErrorWithoutARequest) {
    store({{"rose", Rosaceae}});
    openScreen();
    // Whatever the store's file was, it is no database any more.
    std::filesystem::path file;
    // Searches the application's data folder for the database file and keeps the last match.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(app.dataHome())) {
        if (entry.path().filename() == res::DatabaseFileName) {
            file = entry.path();
        }
    }
    ASSERT_FALSE(file.empty());
    // Truncates the file and fills it with 4096 bytes that are no database.
    std::ofstream(file, std::ios::trunc) << std::string(4096, 'x');

    app.choose("plantPicker", 0);
    EXPECT_FALSE(busy());
    const auto messages = answerAll();
    // The picture and the topics each read the store, so each reports once.
    ASSERT_EQ(messages.size(), 2u) << "the picture and the topics each report once";
    for (const auto& message : messages) {
        EXPECT_TRUE(support::matchesFormat(res::DatabaseErrorFormat, message)) << message;
        // The message must not reveal the folder the database sits in.
        EXPECT_EQ(message.find(file.parent_path().string()), std::string::npos) << message;
    }
    EXPECT_TRUE(firstButtonEnabled());
    EXPECT_EQ(server.requestCount(), 0u);
}

// ---- The busy state ----

TEST_F(DrillDownFlowTest, ButtonIsOffWhileAListLoadsButNotForThePictureAlone) {
    store({{"rose", Rosaceae}});
    // Two gates, so the picture and the topics can be released at different times.
    const auto picture = std::make_shared<support::Gate>();
    const auto topics = std::make_shared<support::Gate>();
    servePicture("rose", Rosaceae, "[]", picture);
    serveTopics("rose", Rosaceae, {"Pruning"}, topics);
    auto& screen = openScreen();

    // The picture load alone leaves the busy indicator off and the button enabled.
    screen.recordPicture().load(idOf("rose"));
    EXPECT_FALSE(busy());
    EXPECT_TRUE(firstButtonEnabled());
    picture->open();
    app.runUntilIdle();

    picker("plantPicker").choose(0);
    EXPECT_TRUE(busy());
    // The tap is refused while the topics load is out.
    EXPECT_FALSE(app.find<toolkit::Button>("actionButton").tap());
    topics->open();
    app.runUntilIdle();
    EXPECT_FALSE(busy());
    EXPECT_TRUE(firstButtonEnabled());
}

// ---- Late replies ----

// A reply to a choice no longer on screen is dropped whatever it holds, without an alert, and
// leaves the busy indicator and the clear button to the newer load. Each case makes its first
// choices, then two more one after the other without waiting, the first received by the service
// before the second: the earlier one's reply is held (its transfer is cancelled and it never
// comes) or comes before the newer load's, which may itself be held for a while. The cases are
// the screen's choices; every kind of reply a stale load may carry is the screen requests' to
// drop (ScreenRequestsTest).
struct LateCase {
    // Names the case in test output, and its instantiated test name too.
    const char* name;
    // Serves, opens the screen and makes the first choices; `held` holds replies that never come
    // and `newer` the newer load's until the case opens it.
    std::function<void(DrillDownFlowTest&, const DrillDownFlowTest::GatePtr& held,
                       const DrillDownFlowTest::GatePtr& newer)>
        setUp;
    // The earlier and the newer choice.
    std::function<void(DrillDownFlowTest&)> race = {};
    // When set, the newer load is held by its gate and the test checks the busy state before
    // releasing it.
    bool newerHeld = false;
    // What the screen shows in the end.
    Strings alerts = {};
    Strings topics = {};
    Strings products = {};
    Strings offers = {};
    // Family and name of the expected picture; empty means no picture is shown.
    std::optional<std::pair<std::string, std::string>> picture = {}; // family and name
    // The requests with this head, and how many the service received.
    std::string_view head = {};
    // Checked against the requests whose target starts with head, so it counts what the service
    // received, the stale request included.
    std::size_t sent = 0;
};

// Named in test output by its name alone.
void PrintTo(const LateCase& c, std::ostream* out) {
    *out << c.name;
}

class LateReplyTest : public DrillDownFlowTest, public ::testing::WithParamInterface<LateCase> {};

TEST_P(LateReplyTest, IsDroppedAndTheNewerLoadIsShown) {
    const auto& c = GetParam();
    store({{"rose", Rosaceae}, {"lavender", Lamiaceae}});
    const auto held = std::make_shared<support::Gate>();
    const auto newer = std::make_shared<support::Gate>();
    // Setup serves the replies and makes the first choices; race then makes the two competing
    // choices.
    c.setUp(*this, held, newer);
    c.race(*this);
    if (c.newerHeld) {
        // Runs until one load is still in flight. The stale reply can then arrive and be dropped
        // while the newer one is held.
        app.runUntilInFlight(1);
        EXPECT_EQ(app.alert(), nullptr);
        EXPECT_TRUE(busy()) << "the newer load is still out";
        EXPECT_FALSE(firstButtonEnabled());
        EXPECT_TRUE(itemsOf("productPicker").empty());
        // Releasing the newer load lets its reply end the busy state.
        newer->open();
    }
    app.runUntilIdle();
    EXPECT_EQ(answerAll(), c.alerts);
    EXPECT_EQ(itemsOf("topicPicker"), c.topics);
    EXPECT_EQ(itemsOf("productPicker"), c.products);
    EXPECT_EQ(itemsOf("offerPicker"), c.offers);
    // An empty source is expected when the case names no picture.
    EXPECT_EQ(pictureShown(), c.picture ? picture(c.picture->first, c.picture->second) : "");
    EXPECT_FALSE(busy());
    EXPECT_TRUE(firstButtonEnabled());
    // Confirms the earlier request really was sent, not just superseded before it went out.
    EXPECT_EQ(sent(c.head).size(), c.sent);
}

// The earlier plant's picture and topics are held; the second plant's come at once.
void earlierPlant(DrillDownFlowTest& t, const DrillDownFlowTest::GatePtr& held,
                  std::string pictureBody, std::string topicsBody) {
    // Lavender is served at once. Rose's picture and topics wait behind held, which is never
    // opened.
    t.servePicture("lavender", Lamiaceae, listReply<records::ImageLookupItem>({"lav.jpg"}));
    t.serveTopics("lavender", Lamiaceae, {"Harvest"});
    t.servePicture("rose", Rosaceae, std::move(pictureBody), held);
    t.serve(address(res::SecondLevelHead, "rose", Rosaceae), std::move(topicsBody), held);
    t.openScreen();
}

void choosePlantTwice(DrillDownFlowTest& t) {
    // A rose choice sends picture and topics, so two requests are awaited before lavender is
    // chosen.
    t.chooseSent("plantPicker", 0, 2);
    // Chosen without waiting, while rose's replies are still held.
    t.picker("plantPicker").choose(1);
}

// Products for "Pruning" end at once with `failure`, while those for "Feeding" wait for `newer`.
void staleProducts(DrillDownFlowTest& t, const ScriptedReply& failure,
                   const DrillDownFlowTest::GatePtr& newer) {
    // serveRose registers Pruning products, and the next line replaces them with the failing
    // reply.
    t.serveRose();
    t.server.on(address(res::ThirdLevelHead, "rose", Rosaceae, {"Pruning"}), failure);
    auto food = ScriptedReply::json(listReply<records::ThirdLevelItem>({"Rose food"}));
    food.gate = newer;
    // The Feeding products are held by newer, so they stay out while the stale failure comes back.
    t.server.on(address(res::ThirdLevelHead, "rose", Rosaceae, {"Feeding"}), food);
    t.openScreen();
    // This choice waits, so the topics are listed before the race.
    t.app.choose("plantPicker", 0);
}

void chooseTopicTwice(DrillDownFlowTest& t) {
    // A topic choice sends one request: its products.
    t.chooseSent("topicPicker", 0, 1);
    t.picker("topicPicker").choose(1);
}

// Offers for "Shears" are held.
void heldShears(DrillDownFlowTest& t, const DrillDownFlowTest::GatePtr& held) {
    t.serveRose();
    // Replaces the Shears offers from serveRose with the same offer, now behind held.
    t.serveOffers("rose", Rosaceae, "Pruning", "Shears",
                  offerReply({{"Bypass shears", "Garden Co", "M", "19.90"}}), held);
    t.openScreen();
    t.app.choose("plantPicker", 0);
    t.app.choose("topicPicker", 0);
}

// What the screen shows after choosing rose, for the cases that stay on rose.
const Strings RoseTopics{"Pruning", "Feeding"};
const std::pair<std::string, std::string> RosePicture{Rosaceae, "rose.jpg"};
// The separator joining an offer's first and fourth field, as in the offers test.
const auto Sep = str(res::FourthLevelSeparator);

INSTANTIATE_TEST_SUITE_P(
    Cases, LateReplyTest,
    ::testing::Values(
        LateCase{
            .name = "AnEarlierPlantsPictureAndFailedTopics",
            .setUp =
                [](auto& t, const auto& held, const auto&) {
                    // Rose's picture and an unusable topics page are both held. Neither may reach
                    // the screen once lavender is chosen.
                    earlierPlant(t, held, listReply<records::ImageLookupItem>({"rose.jpg"}),
                                 "<html>Service down</html>");
                },
            .race = choosePlantTwice,
            .topics = {"Harvest"},
            .picture = std::pair<std::string, std::string>{Lamiaceae, "lav.jpg"},
            .head = res::SecondLevelHead,
            .sent = 2,
        },
        LateCase{
            .name = "TheOlderOfTwoTopicLoadsForTheSamePlant",
            .setUp =
                [](auto& t, const auto& held, const auto&) {
                    // Counts the topics requests, so the first can be answered "Old" behind held
                    // and later ones "New" at once.
                    auto asked = std::make_shared<std::atomic<int>>(0);
                    t.server.on(address(res::SecondLevelHead, "rose", Rosaceae),
                                [asked, held](const std::string&) {
                                    // Only the first request is held. The second load's reply
                                    // comes at once.
                                    const bool first = ++*asked == 1;
                                    auto reply =
                                        ScriptedReply::json(listReply<records::SecondLevelItem>(
                                            {first ? "Old" : "New"}));
                                    if (first) {
                                        reply.gate = held;
                                    }
                                    return reply;
                                });
                    t.openScreen();
                },
            .race =
                [](DrillDownFlowTest& t) {
                    // Loads topics twice for the same plant, so only the order of the loads tells
                    // the replies apart.
                    auto& screen = t.app.top<RecordDrillDownScreen>();
                    const auto before = t.server.requestCount();
                    screen.loadSecondLevel(idOf("rose"));
                    // Waiting for the first request ensures it is under way on the server before
                    // the second load starts.
                    ASSERT_TRUE(t.server.waitForRequests(before + 1));
                    screen.loadSecondLevel(idOf("rose"));
                },
            .topics = {"New"},
            .head = res::SecondLevelHead,
            .sent = 2,
        },
        LateCase{
            .name = "ProductsOnceThePlantChanged",
            .setUp =
                [](auto& t, const auto& held, const auto&) {
                    // The rose products are held, and lavender has no picture and one topic.
                    t.serveRose();
                    t.serveProducts("rose", Rosaceae, "Pruning", {"Shears"}, held);
                    t.servePicture("lavender", Lamiaceae, "[]");
                    t.serveTopics("lavender", Lamiaceae, {"Harvest"});
                    t.openScreen();
                    // Chosen with waiting, so the rose topics are listed before the race.
                    t.app.choose("plantPicker", 0);
                },
            .race =
                [](DrillDownFlowTest& t) {
                    // The Pruning products request is sent and held. Then the plant changes, so
                    // that reply is stale.
                    t.chooseSent("topicPicker", 0, 1);
                    // Lavender's picture reply is empty, which is why the expected picture name is
                    // empty.
                    t.picker("plantPicker").choose(1);
                },
            .topics = {"Harvest"},
            .picture = std::pair<std::string, std::string>{Lamiaceae, ""},
            .head = res::ThirdLevelHead,
            .sent = 1,
        },
        LateCase{
            .name = "OffersWithTheirAlertOnceAnotherProductWasChosen",
            .setUp = [](auto& t, const auto& held, const auto&) { heldShears(t, held); },
            .race =
                [](DrillDownFlowTest& t) {
                    // Shears' offers are requested and held, then Gloves is chosen; only Gloves'
                    // alert and offers are expected.
                    t.chooseSent("productPicker", 0, 1);
                    t.picker("productPicker").choose(1);
                },
            .alerts = {str(res::FourthLevelLoadedText)},
            .topics = RoseTopics,
            .products = {"Shears", "Gloves"},
            .offers = {"Leather gloves" + Sep + "12.50"},
            .picture = RosePicture,
            .head = res::FourthLevelHead,
            .sent = 2,
        },
        LateCase{
            .name = "OffersOnceAnotherTopicWasChosen",
            .setUp = [](auto& t, const auto& held, const auto&) { heldShears(t, held); },
            .race =
                [](DrillDownFlowTest& t) {
                    // Shears' offers are held. Then Feeding is chosen, which asks products only,
                    // and only Shears' offers request is counted.
                    t.chooseSent("productPicker", 0, 1);
                    t.picker("topicPicker").choose(1);
                },
            .topics = RoseTopics,
            .products = {"Rose food"},
            .picture = RosePicture,
            .head = res::FourthLevelHead,
            .sent = 1,
        },
        LateCase{
            .name = "AnErrorPageForProductsWhileNewerOnesAreOut",
            .setUp =
                [](auto& t, const auto&, const auto& newer) {
                    // The Pruning products come back at once as a 502 error page while the Feeding
                    // products are held.
                    staleProducts(t, ScriptedReply::page(502, "<html>Bad Gateway</html>"), newer);
                },
            .race = chooseTopicTwice,
            .newerHeld = true,
            .topics = RoseTopics,
            .products = {"Rose food"},
            .picture = RosePicture,
            .head = res::ThirdLevelHead,
            .sent = 2,
        }),
    [](const ::testing::TestParamInfo<LateCase>& info) { return std::string(info.param.name); });

// ---- The clear button ----

TEST_F(DrillDownFlowTest, ClearEmptiesOnlyTheOffersAndDoesNothingWhenThereAreNone) {
    store({{"rose", Rosaceae}});
    serveRose();
    openScreen();
    // With no offers listed, clear shows nothing and changes nothing.
    app.tap("actionButton");
    EXPECT_EQ(app.alert(), nullptr);
    EXPECT_TRUE(itemsOf("offerPicker").empty());

    walkDown();
    const auto topics = itemsOf("topicPicker");
    const auto products = itemsOf("productPicker");
    const auto source = pictureShown();
    // After a full walk, clear empties only the offers. Topics, products, the product selection
    // and the picture stay.
    app.tap("actionButton");
    EXPECT_TRUE(itemsOf("offerPicker").empty());
    EXPECT_EQ(itemsOf("topicPicker"), topics);
    EXPECT_EQ(itemsOf("productPicker"), products);
    EXPECT_EQ(picker("productPicker").selectedIndex(), 0);
    EXPECT_EQ(pictureShown(), source);
    // A second clear with the offers already empty shows no alert.
    app.tap("actionButton");
    EXPECT_EQ(app.alert(), nullptr);
}

} // namespace
