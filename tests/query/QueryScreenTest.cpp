#include "support/AppDriver.hpp"
#include "support/Plants.hpp"
#include "support/StoreFill.hpp"
#include "support/TestServer.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <core/OffLoop.hpp>
#include <core/UiLoop.hpp>
#include <ios/Foundation.hpp>
#include <net/Uri.hpp>
#include <record_query/RecordQueryScreen.hpp>
#include <records/LocalStore.hpp>
#include <records/Register.hpp>
#include <remote/RemoteQuery.hpp>
#include <resources/Resources.hpp>
#include <start_screen/StartScreen.hpp>

#include <SQLiteCpp/SQLiteCpp.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using core::Text;
using support::ScriptedReply;

using Advice = std::array<Text, 4>;

using support::plant;

// A picture-lookup reply naming these pictures, in order.
std::string pictureReply(const std::vector<std::string>& names) {
    auto array = nlohmann::json::array();
    for (const auto& name : names) {
        array.push_back({{std::string(res::OneValueRecordKeys[0]), name}});
    }
    return array.dump();
}

// An advice reply; an absent field is left out of its object.
std::string adviceReply(const std::vector<Advice>& items) {
    auto array = nlohmann::json::array();
    for (const auto& item : items) {
        auto object = nlohmann::json::object();
        for (std::size_t i = 0; i < item.size(); ++i) {
            if (item[i]) {
                object[std::string(res::FourValueRecordKeys[i])] = *item[i];
            }
        }
        array.push_back(object);
    }
    return array.dump();
}

// How a result shows in the result picker.
std::string resultText(const Advice& item) {
    const auto field = [](const Text& text) { return text.value_or(""); };
    return field(item[0]) + std::string(res::ResultFieldSeparator) + field(item[1]) +
           std::string(res::ResultFieldSeparator) + field(item[2]) +
           std::string(res::FourthLevelSeparator) + field(item[3]);
}

const std::vector<Advice> TwoAdvices = {
    Advice{"Watering", "May", "Water deeply twice a week", "Morning is best"},
    Advice{"Watering", "May", "Keep the leaves dry", std::nullopt},
};

class QueryScreenTest : public ::testing::Test {
protected:
    QueryScreenTest() {
        remote::setServiceBaseAddressForTesting(server.baseAddress());
        server.on(std::string(res::ImageLookupHead), ScriptedReply::json(pictureReply({"p.jpg"})));
        server.on(std::string(res::QueryAddressHead), ScriptedReply::json(adviceReply(TwoAdvices)));
    }
    ~QueryScreenTest() override { remote::setServiceBaseAddressForTesting(std::nullopt); }

    screens::RecordQueryScreen& openScreen() {
        app.tap("actionButton");
        return app.top<screens::RecordQueryScreen>();
    }

    toolkit::Picker& picker(std::string_view name) { return app.find<toolkit::Picker>(name); }
    std::vector<std::string> itemsOf(std::string_view name) {
        std::vector<std::string> texts;
        for (const auto& item : picker(name).items()) {
            texts.push_back(item.value_or("<none>"));
        }
        return texts;
    }
    bool busy() { return app.find<toolkit::BusyIndicator>("busyIndicator").busy(); }
    std::string pictureShown() { return app.find<toolkit::Image>("recordImage").source(); }
    std::string pictureNamed() { return app.find<toolkit::Image>("recordImage").description(); }

    // The request targets whose relative address starts with `head`.
    std::vector<std::string> sent(std::string_view head) {
        std::vector<std::string> found;
        for (const auto& target : server.targets()) {
            if (target.starts_with("/" + std::string(head))) {
                found.push_back(target);
            }
        }
        return found;
    }

    // Chooses a plant, answers its picture lookup, then a task and a month.
    void chooseAll(int plantIndex = 0, int task = 0, int month = 4) {
        app.choose("recordPicker", plantIndex);
        app.choose("taskPicker", task);
        app.choose("monthPicker", month);
    }

    // Queries and dismisses the success alert.
    void query() {
        app.tap("queryButton");
        app.dismissAlert(res::QueryDoneText);
    }

    // The request-error alert, in the words of `format` when one is given.
    void expectRequestError(std::string_view format = {}) {
        const auto* shown = app.alert();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->title, res::ProblemTitleText);
        EXPECT_TRUE(support::isRequestErrorMessage(shown->message)) << shown->message;
        if (!format.empty()) {
            EXPECT_TRUE(support::matchesFormat(format, shown->message)) << shown->message;
        }
        EXPECT_EQ(shown->message.find(support::databaseFolder()), std::string::npos);
        EXPECT_FALSE(busy());
        app.answer(res::DismissText);
    }

    support::TestServer server;
    support::AppDriver app;
};

TEST_F(QueryScreenTest, StartScreenButtonOpensANewQueryScreenEachTimeAndHomeGoesBack) {
    auto& first = openScreen();
    EXPECT_EQ(app.modalDepth(), 1u);
    app.tap("homeButton");
    EXPECT_NE(dynamic_cast<screens::StartScreen*>(&app.topPage()), nullptr);
    EXPECT_EQ(app.modalDepth(), 2u);
    auto& second = openScreen();
    EXPECT_NE(&first, &second);
    EXPECT_EQ(app.modalDepth(), 3u);
}

TEST_F(QueryScreenTest, FreshScreenListsStoredPlantsInIdOrderAndTheFixedChoices) {
    support::storePlants({plant("tulip"), plant("rose"), plant("tulip")});
    openScreen();

    EXPECT_EQ(itemsOf("recordPicker"), (std::vector<std::string>{"tulip", "rose", "tulip"}));
    EXPECT_EQ(itemsOf("taskPicker"), std::vector<std::string>(res::FirstChoiceItemTexts.begin(),
                                                              res::FirstChoiceItemTexts.end()));
    EXPECT_EQ(itemsOf("monthPicker"), std::vector<std::string>(res::SecondChoiceItemTexts.begin(),
                                                               res::SecondChoiceItemTexts.end()));
    EXPECT_EQ(res::FirstChoiceItemTexts.size(), 5u);
    EXPECT_EQ(res::SecondChoiceItemTexts.size(), 12u);
    EXPECT_TRUE(itemsOf("resultPicker").empty());
    for (auto name : {"recordPicker", "taskPicker", "monthPicker", "resultPicker"}) {
        EXPECT_EQ(picker(name).selectedIndex(), -1) << name;
    }
    EXPECT_TRUE(app.find<toolkit::Button>("queryButton").enabled());
    EXPECT_FALSE(busy());
    EXPECT_EQ(pictureShown(), "");
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(app.alert(), nullptr);
}

TEST_F(QueryScreenTest, QueryButtonIsEnabledEvenWithNoStoredPlants) {
    openScreen();
    EXPECT_TRUE(itemsOf("recordPicker").empty());
    EXPECT_TRUE(app.find<toolkit::Button>("queryButton").enabled());
}

TEST_F(QueryScreenTest, QueryCheckNamesTheFirstMissingChoiceAndSendsNothing) {
    struct Case {
        bool plant, task, month;
        std::string_view alert;
    };
    const Case cases[] = {
        {false, false, false, res::RecordNotChosenText},
        {false, true, true, res::RecordNotChosenText},
        {true, false, false, res::FirstChoiceNotChosenText},
        {true, false, true, res::FirstChoiceNotChosenText},
        {true, true, false, res::SecondChoiceNotChosenText},
    };
    support::storePlants({plant("rose")});
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.alert));
        openScreen();
        if (c.plant) {
            app.choose("recordPicker", 0);
        }
        if (c.task) {
            app.choose("taskPicker", 0);
        }
        if (c.month) {
            app.choose("monthPicker", 0);
        }
        app.tap("queryButton");
        ASSERT_NE(app.alert(), nullptr);
        EXPECT_EQ(app.alert()->title, res::ProblemTitleText);
        app.dismissAlert(c.alert);
        EXPECT_EQ(app.alert(), nullptr) << "one alert only";
        EXPECT_TRUE(sent(res::QueryAddressHead).empty());
        app.tap("homeButton");
    }
}

TEST_F(QueryScreenTest, AddressesCarryEscapedValuesAndFixedTextsAsTheyAre) {
    support::storePlants({plant("Rose #1 & co?", "Gloria", "Rosaceae/{wild}")});
    server.on(std::string(res::ImageLookupHead),
              ScriptedReply::json(pictureReply({"old.jpg", "red rose+.jpg"})));
    openScreen();
    chooseAll(0, 4, 4);

    const std::string key = "Rose%20%231%20%26%20co%3F";
    const std::string family = "Rosaceae%2F%7Bwild%7D";
    const std::string recordParts = key + std::string(res::AddressJoinText) + family +
                                    std::string(res::ConstantLinkText) +
                                    std::string(res::RequestConstantText);
    EXPECT_EQ(sent(res::ImageLookupHead),
              std::vector<std::string>{"/" + std::string(res::ImageLookupHead) + recordParts});
    // The picture is the last one named, under the plant's family.
    EXPECT_EQ(pictureShown(), server.baseAddress() + family + std::string(res::ImageAddressLink) +
                                  "red%20rose%2B.jpg");

    query();
    EXPECT_EQ(sent(res::QueryAddressHead),
              std::vector<std::string>{"/" + std::string(res::QueryAddressHead) + recordParts +
                                       std::string(res::QueryFirstChoiceLink) +
                                       net::escapeData(res::FirstChoiceItemTexts[4]) +
                                       std::string(res::QuerySecondChoiceLink) +
                                       net::escapeData(res::SecondChoiceItemTexts[4])});
}

TEST_F(QueryScreenTest, SuccessAlertComesFirstThenResultsFollowEarlierOnes) {
    support::storePlants({plant("rose")});
    openScreen();
    chooseAll();

    app.tap("queryButton");
    ASSERT_NE(app.alert(), nullptr);
    EXPECT_EQ(app.alert()->title, res::SuccessTitleText);
    EXPECT_TRUE(itemsOf("resultPicker").empty()) << "results wait for the alert";
    EXPECT_FALSE(busy());
    app.dismissAlert(res::QueryDoneText);
    const std::vector<std::string> once = {resultText(TwoAdvices[0]), resultText(TwoAdvices[1])};
    EXPECT_EQ(itemsOf("resultPicker"), once);

    // The same query again adds its results after the ones listed.
    query();
    auto twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(itemsOf("resultPicker"), twice);

    // An empty array still confirms, and leaves the list as it was.
    server.on(std::string(res::QueryAddressHead), ScriptedReply::json("[]"));
    query();
    EXPECT_EQ(itemsOf("resultPicker"), twice);
    EXPECT_EQ(app.alert(), nullptr);
}

// Two queries in flight at once: each lists its own reply once its alert is dismissed, the one
// held for longer after the other.
TEST_F(QueryScreenTest, OverlappingQueriesEachListTheirOwnReply) {
    support::storePlants({plant("rose")});
    const Advice early{"Feeding", "May", "Use compost", "Once"};
    const Advice late{"Feeding", "May", "Add potash", "Twice"};
    auto held = std::make_shared<support::Gate>();
    auto queries = std::make_shared<std::atomic<int>>(0);
    server.on(std::string(res::QueryAddressHead), [held, queries, early, late](const std::string&) {
        if (++*queries == 1) {
            auto reply = ScriptedReply::json(adviceReply({late}));
            reply.gate = held;
            return reply;
        }
        return ScriptedReply::json(adviceReply({early}));
    });
    openScreen();
    chooseAll();

    app.find<toolkit::Button>("queryButton").tap();
    app.find<toolkit::Button>("queryButton").tap();
    app.runUntilInFlight(1);
    app.dismissAlertWhileHeld(res::QueryDoneText);
    EXPECT_EQ(itemsOf("resultPicker"), std::vector<std::string>{resultText(early)});

    held->open();
    app.runUntilIdle();
    app.dismissAlert(res::QueryDoneText);
    EXPECT_EQ(itemsOf("resultPicker"),
              (std::vector<std::string>{resultText(early), resultText(late)}));
}

// What went wrong is the query's to tell; the screen shows it in the request-error alert with its
// busy indicator off, and lists nothing.
TEST_F(QueryScreenTest, AFailedQueryShowsTheRequestErrorWithTheBusyIndicatorOff) {
    support::storePlants({plant("rose")});
    openScreen();
    chooseAll();
    remote::setServiceBaseAddressForTesting(
        "http://127.0.0.1:" + std::to_string(support::closedPort()) + "/");
    app.tap("queryButton");
    expectRequestError();
    EXPECT_EQ(app.alert(), nullptr) << "the flow ends with its one alert";
    EXPECT_TRUE(itemsOf("resultPicker").empty());
}

TEST_F(QueryScreenTest, APlantWithoutFamilyEndsInTheRequestErrorAndSendsNothing) {
    support::storePlants({plant("bare", "Gloria", std::nullopt)});
    openScreen();
    app.choose("recordPicker", 0);
    expectRequestError(res::IncompleteRecordFormat);
    EXPECT_EQ(pictureShown(), "");

    app.choose("taskPicker", 0);
    app.choose("monthPicker", 0);
    app.tap("queryButton");
    expectRequestError(res::IncompleteRecordFormat);
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_TRUE(itemsOf("resultPicker").empty());
}

TEST_F(QueryScreenTest, APlantNoLongerStoredShowsRecordMissingAndSendsNothing) {
    support::storePlants({plant("rose"), plant("fern", "Gloria", "Polypodiaceae")});
    openScreen();
    {
        records::LocalStore store;
        store.deleteRecord(*store.findRecord("fern"));
        store.close();
    }
    chooseAll(0);
    query();
    ASSERT_FALSE(itemsOf("resultPicker").empty());
    const auto picture = pictureShown();
    const auto requests = server.requestCount();

    app.choose("recordPicker", 1);
    EXPECT_TRUE(itemsOf("resultPicker").empty()) << "a new plant empties the results";
    app.dismissAlert(res::RecordMissingText);
    EXPECT_EQ(pictureShown(), picture);

    app.find<toolkit::Button>("queryButton").tap();
    EXPECT_FALSE(busy());
    app.runUntilIdle();
    app.dismissAlert(res::RecordMissingText);
    EXPECT_EQ(app.alert(), nullptr);
    EXPECT_EQ(server.requestCount(), requests);
    EXPECT_TRUE(itemsOf("resultPicker").empty());
}

TEST_F(QueryScreenTest, AStoreFailureEndsInTheRequestError) {
    support::storePlants({plant("rose")});
    openScreen();
    const auto database = ios::documentsFolder() / res::DatabaseFolderSegments[0] /
                          res::DatabaseFolderSegments[1] / res::DatabaseFileName;
    ASSERT_TRUE(std::filesystem::exists(database));
    std::ofstream(database, std::ios::trunc) << "this is no database, only some text to read";

    app.choose("recordPicker", 0);
    expectRequestError(res::DatabaseErrorFormat);
    app.choose("taskPicker", 0);
    app.choose("monthPicker", 0);
    app.tap("queryButton");
    expectRequestError(res::DatabaseErrorFormat);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(QueryScreenTest, ChangingAFixedChoiceEmptiesTheResultsAtOnce) {
    support::storePlants({plant("rose")});
    openScreen();
    chooseAll();
    query();
    ASSERT_FALSE(itemsOf("resultPicker").empty());
    const auto requests = server.requestCount();

    picker("monthPicker").choose(7);
    EXPECT_TRUE(itemsOf("resultPicker").empty());
    app.runUntilIdle();
    EXPECT_EQ(server.requestCount(), requests);

    query();
    picker("taskPicker").choose(2);
    EXPECT_TRUE(itemsOf("resultPicker").empty());
}

// A query whose reply arrives after one of its choices changed lists nothing under the new ones
// and shows no alert; with no newer query out, it ends the busy state. Each choice the query is
// asked with makes it stale; whatever a stale reply carries is the screen requests' to drop
// (ScreenRequestsTest), so each choice meets another kind of reply here.
TEST_F(QueryScreenTest, AReplyToChoicesNoLongerShownIsDroppedWhateverItHolds) {
    const struct {
        std::string_view picker;
        int index;
        const char* what = "";
        ScriptedReply reply;
    } cases[] = {
        {"recordPicker", 1, "advice", ScriptedReply::json(adviceReply(TwoAdvices))},
        {"taskPicker", 3, "a gateway's error page",
         ScriptedReply::page(502, "<html>Bad Gateway</html>")},
        {"monthPicker", 0, "an empty body", ScriptedReply::json("")},
    };
    support::storePlants({plant("rose"), plant("fern", "Gloria", "Polypodiaceae")});
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " after a change of " + std::string(c.picker));
        server.on(std::string(res::QueryAddressHead), c.reply);
        openScreen();
        chooseAll();
        const auto queries = sent(res::QueryAddressHead).size();

        const auto requests = server.requestCount();
        app.find<toolkit::Button>("queryButton").tap();
        EXPECT_TRUE(busy());
        // Received, so that what the change drops is the reply, not the request.
        ASSERT_TRUE(server.waitForRequests(requests + 1));
        picker(c.picker).choose(c.index);
        app.runUntilIdle();

        EXPECT_EQ(sent(res::QueryAddressHead).size(), queries + 1);
        EXPECT_FALSE(busy());
        EXPECT_EQ(app.alert(), nullptr) << "no alert for the old choices";
        EXPECT_TRUE(itemsOf("resultPicker").empty());

        // Asked again for what is now shown, it lists the results.
        server.on(std::string(res::QueryAddressHead), ScriptedReply::json(adviceReply(TwoAdvices)));
        query();
        EXPECT_EQ(itemsOf("resultPicker").size(), TwoAdvices.size());
        app.tap("homeButton");
    }
}

// A failed reply to an earlier choice neither alerts nor stops the indicator of a newer query.
// The kinds of failure a stale reply may carry are the screen requests' (ScreenRequestsTest).
TEST_F(QueryScreenTest, AStaleFailureLeavesTheBusyIndicatorToTheNewerQuery) {
    support::storePlants({plant("rose")});
    openScreen();
    chooseAll();
    auto held = std::make_shared<support::Gate>();
    auto newer = ScriptedReply::json(adviceReply(TwoAdvices));
    newer.gate = held;
    const auto failure = ScriptedReply::page(404, "<html>Not Found</html>");
    auto queries = std::make_shared<std::atomic<int>>(0);
    server.on(std::string(res::QueryAddressHead),
              [=](const std::string&) { return ++*queries == 1 ? failure : newer; });

    const auto requests = server.requestCount();
    app.find<toolkit::Button>("queryButton").tap();
    ASSERT_TRUE(server.waitForRequests(requests + 1));
    picker("monthPicker").choose(1);
    app.find<toolkit::Button>("queryButton").tap();
    app.runUntilInFlight(1);
    EXPECT_EQ(*queries, 2);
    EXPECT_EQ(app.alert(), nullptr);
    EXPECT_TRUE(busy()) << "the newer query is still out";

    held->open();
    app.runUntilIdle();
    EXPECT_FALSE(busy());
    app.dismissAlert(res::QueryDoneText);
    EXPECT_EQ(itemsOf("resultPicker").size(), TwoAdvices.size());
    EXPECT_EQ(app.alert(), nullptr);
}

// Plants chosen one after another without waiting: only the newest lookup sets the picture.
// The picture lookup is held by both screens that show a picture, and tested over both
// (RecordPictureTest).

// ---- A choice is the plant chosen ----

// The care advice screen opened over 600 plants while another program has just written the file:
// it lists the count and the lowest ids at once, the rest still being read off the UI thread when
// a person chooses the plant at `index`. `meanwhile` is what another program does before the rest
// of the ids are read; then the screen takes the whole listing.
void chooseWhileTheRegisterIsRead(support::AppDriver& app, int index,
                                  const std::function<void(SQLite::Database&)>& meanwhile) {
    const auto file = std::filesystem::path(support::databaseFolder()) / res::DatabaseFileName;
    { records::LocalStore store; }
    support::appendPlants(file, 600);
    SQLite::Database other(file.string(), SQLite::OPEN_READWRITE);

    // The worker is held once it has read the count and the first ids, so that the rest of the
    // ids are read only after the other program's change.
    app.find<toolkit::Button>("actionButton").tap();
    std::promise<void> release;
    auto held = core::offLoop<int>([released = release.get_future().share()] {
        released.wait();
        return 0;
    });
    auto& context = core::UiLoop::context();
    const auto working = boost::asio::make_work_guard(context);
    for (int turns = 0; !dynamic_cast<screens::RecordQueryScreen*>(&app.topPage()); ++turns) {
        ASSERT_LT(turns, 4000) << "the screen never opened";
        context.restart();
        context.run_one_for(std::chrono::milliseconds(5));
    }
    auto& plants = app.find<toolkit::Picker>("recordPicker");
    ASSERT_EQ(plants.itemCount(), 600u);
    ASSERT_FALSE(plants.choose(400)) << "a plant whose id is not read yet cannot be chosen";
    ASSERT_TRUE(plants.choose(index));
    ASSERT_EQ(plants.selectedItem(), core::Text(support::fillTag(index + 1)));
    meanwhile(other);
    release.set_value();
    app.runUntilIdle();
}

TEST_F(QueryScreenTest, AChoiceStaysThePlantChosenThroughAFileReBasedUnderIt) {
    chooseWhileTheRegisterIsRead(app, 200, [](SQLite::Database& other) {
        other.exec("DELETE FROM StoredRecord WHERE id <= 100");
    });
    // The whole listing starts 100 plants later: the choice moved with its plant.
    auto& plants = picker("recordPicker");
    EXPECT_EQ(plants.itemCount(), 500u);
    EXPECT_EQ(plants.selectedIndex(), 100);
    EXPECT_EQ(plants.selectedItem(), core::Text(support::fillTag(201)));
    app.choose("taskPicker", 0);
    app.choose("monthPicker", 4);
    query();
    const auto asked = sent(res::QueryAddressHead);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("=" + support::fillTag(201) + "&"), std::string::npos) << asked[0];
}

TEST_F(QueryScreenTest, AChoiceOfAPlantRemovedUnderItIsGoneVisiblyAndNothingIsAsked) {
    chooseWhileTheRegisterIsRead(app, 200, [](SQLite::Database& other) {
        other.exec("DELETE FROM StoredRecord WHERE id <= 201");
    });
    auto& plants = picker("recordPicker");
    EXPECT_EQ(plants.itemCount(), 399u);
    EXPECT_FALSE(plants.hasSelection()) << "the plant chosen is gone, and so is the choice";
    app.choose("taskPicker", 0);
    app.choose("monthPicker", 4);
    app.tap("queryButton");
    app.dismissAlert(res::RecordNotChosenText);
    EXPECT_TRUE(sent(res::QueryAddressHead).empty());
}

TEST_F(QueryScreenTest,
       OpeningScrollingAndSeekingUnderAnotherWriterReadNothingThatGrowsOnTheUiThread) {
    const auto file = std::filesystem::path(support::databaseFolder()) / res::DatabaseFileName;
    { records::LocalStore store; }
    support::appendPlants(file, 3000);
    SQLite::Database other(file.string(), SQLite::OPEN_READWRITE);
    auto& plants = records::Register::ofLaunch();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Another program writes before every opening, and between the steps after it.
        other.exec("INSERT INTO StoredRecord (keyText) VALUES ('WRITTEN')");
        openScreen();
        other.exec("INSERT INTO StoredRecord (keyText) VALUES ('WRITTEN')");
        auto& picker = app.find<toolkit::Picker>("recordPicker");
        ASSERT_GE(picker.itemCount(), 3001u);
        picker.showItems(static_cast<int>(picker.itemCount()) - 12, 12);
        const auto last = static_cast<std::size_t>(picker.shownEnd() - 1);
        EXPECT_TRUE(picker.itemAt(last).has_value()) << "the last plants are read";
        other.exec("INSERT INTO StoredRecord (keyText) VALUES ('WRITTEN')");
        // A tag near the end, and a prefix of every plant from near the end: both sought off
        // the UI thread, answered once their search returns.
        for (const auto& [typed, found] :
             {std::pair{support::fillTag(2990), 2989}, std::pair{std::string("plant-"), 2995}}) {
            EXPECT_EQ(picker.seek(typed, 2995), -1);
            app.runUntilIdle();
            EXPECT_EQ(picker.soughtItem(), found) << typed;
        }
        app.tap("homeButton");
    }
    EXPECT_EQ(plants.growingReadsOnUiThread(), 0u)
        << "the register is counted and walked off the UI thread only";
}

} // namespace
