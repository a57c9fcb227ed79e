// A screen's request about a stored plant on its own: the plant looked up in a real store, the
// service asked on a loopback server, and what the request promises about turns, and what the
// screen shows of it: the busy state and the one closing alert.
#include "support/AppDriver.hpp"
#include "support/Plants.hpp"
#include "support/Replies.hpp"
#include "support/TestServer.hpp"

#include <core/Flow.hpp>
#include <net/Uri.hpp>
#include <records/LocalStore.hpp>
#include <records/ReplyItems.hpp>
#include <remote/RecordRequest.hpp>
#include <requests/ScreenRequests.hpp>
#include <resources/Resources.hpp>
#include <toolkit/Alerts.hpp>
#include <toolkit/Views.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using records::SecondLevelItem;
using remote::RecordRequest;
using remote::Turn;
using support::listReply;
using support::ScriptedReply;
using support::str;
using Strings = std::vector<std::string>;

// The relative address of a topics request for a plant, with the topic link when one is given.
std::string topicsAddress(std::string_view key, std::string_view family,
                          std::optional<std::string_view> topic = std::nullopt) {
    auto relative = str(res::SecondLevelHead) + net::escapeData(key) + str(res::AddressJoinText) +
                    net::escapeData(family) + str(res::ConstantLinkText) +
                    str(res::RequestConstantText);
    if (topic) {
        relative += str(res::SecondLevelLink) + net::escapeData(*topic);
    }
    return relative;
}

// A reply that waits for its gate.
ScriptedReply gated(ScriptedReply reply, const std::shared_ptr<support::Gate>& gate) {
    reply.gate = gate;
    return reply;
}

// What a request gave once it ended.
struct Outcome {
    bool ended = false;
    std::optional<screens::RecordReply<SecondLevelItem>> reply;
};

core::Flow ask(RecordRequest request, screens::BusyState* busy, std::shared_ptr<Outcome> into) {
    into->reply = co_await screens::askShowing<SecondLevelItem>(std::move(request), busy);
    into->ended = true;
}

struct PictureOutcome {
    bool ended = false;
    std::optional<remote::Picture> picture;
};

core::Flow askPicture(core::Text key, const Turn* turn, Turn::Ticket asked,
                      std::shared_ptr<PictureOutcome> into) {
    into->picture = co_await screens::askForPicture(std::move(key), *turn, asked);
    into->ended = true;
}

class ScreenRequestsTest : public ::testing::Test {
protected:
    ScreenRequestsTest() { remote::setServiceBaseAddressForTesting(server.baseAddress()); }
    ~ScreenRequestsTest() override { remote::setServiceBaseAddressForTesting(std::nullopt); }

    // Starts the request; it runs up to its first wait.
    std::shared_ptr<Outcome> start(RecordRequest request) {
        auto outcome = std::make_shared<Outcome>();
        ask(std::move(request), &busy, outcome);
        return outcome;
    }
    // A topics request for the plant; each is started showing the busy state.
    RecordRequest topics(core::Text key) {
        return RecordRequest(res::SecondLevelHead, std::move(key));
    }

    bool indicatorOn() const { return indicator.busy(); }
    bool buttonOn() const { return button.enabled(); }

    // The request-error alert is on screen; gives its message.
    std::string requestError() {
        const auto* shown = app.alert();
        if (!shown) {
            ADD_FAILURE() << "no alert is shown";
            return {};
        }
        EXPECT_EQ(shown->title, res::ProblemTitleText);
        EXPECT_TRUE(support::isRequestErrorMessage(shown->message)) << shown->message;
        return shown->message;
    }

    support::TestServer server;
    support::AppDriver app;
    toolkit::BusyIndicator indicator;
    toolkit::Button button;
    screens::BusyState busy{indicator, &button};
};

TEST_F(ScreenRequestsTest, ACurrentReplyGivesThePlantAndItsItemsWithTheBusyStateShownMeanwhile) {
    const auto stored = support::storePlants({support::plant("rose & co", "Gloria", "Rosa/wild")});
    auto gate = std::make_shared<support::Gate>();
    server.on("",
              gated(ScriptedReply::json(listReply<SecondLevelItem>({"Pruning", "Feeding"})), gate));
    Turn turn;
    auto outcome = start(
        topics("rose & co").then(res::SecondLevelLink, "Feed & water").askedIn(turn, turn.next()));

    app.runUntilInFlight(1);
    EXPECT_FALSE(outcome->ended);
    EXPECT_TRUE(indicatorOn());
    EXPECT_FALSE(buttonOn());

    gate->open();
    app.runUntilIdle();
    ASSERT_TRUE(outcome->ended);
    ASSERT_TRUE(outcome->reply.has_value());
    EXPECT_EQ(outcome->reply->record.id, stored[0].id);
    EXPECT_EQ(outcome->reply->record.keyText, "rose & co");
    EXPECT_EQ(outcome->reply->record.choiceText, "Rosa/wild");
    ASSERT_EQ(outcome->reply->items.size(), 2u);
    EXPECT_EQ(outcome->reply->items[0].first, "Pruning");
    EXPECT_EQ(outcome->reply->items[1].first, "Feeding");
    EXPECT_FALSE(indicatorOn());
    EXPECT_TRUE(buttonOn());
    EXPECT_EQ(app.alert(), nullptr);
    EXPECT_EQ(server.targets(),
              Strings{"/" + topicsAddress("rose & co", "Rosa/wild", "Feed & water")});
}

// A reply asked in an earlier turn is dropped whatever it carries: its transfer is cancelled as
// the turn passes, no alert, nothing given, and with no newer load out the busy state it showed
// goes off again.
TEST_F(ScreenRequestsTest, AReplyForAnEarlierTurnIsDroppedWhateverItCarries) {
    const struct {
        const char* what = "";
        ScriptedReply reply;
    } cases[] = {
        {"items", ScriptedReply::json(listReply<SecondLevelItem>({"Pruning"}))},
        {"an error page", ScriptedReply::page(502, "<html>Bad Gateway</html>")},
        {"an empty body", ScriptedReply::json("")},
        {"an item without its first field", ScriptedReply::json(R"([{"other":"x"}])")},
    };
    const struct {
        const char* what;
        void (*change)(Turn&);
    } changes[] = {
        {"the turn passed", [](Turn& turn) { turn.pass(); }},
        {"a newer load began", [](Turn& turn) { (void)turn.next(); }},
    };
    support::storePlants({support::plant("rose")});
    for (const auto& c : cases) {
        for (const auto& change : changes) {
            SCOPED_TRACE(std::string(c.what) + ", " + change.what);
            auto gate = std::make_shared<support::Gate>();
            server.on("", gated(c.reply, gate));
            Turn turn;
            const auto requests = server.requestCount();
            const auto abandoned = server.abandoned().size();
            auto outcome = start(topics("rose").askedIn(turn, turn.next()).needingFirstFields());
            ASSERT_TRUE(server.waitForRequests(requests + 1));
            change.change(turn);
            // The transfer is taken off at once: the service sees it abandoned.
            EXPECT_TRUE(server.waitForAbandoned(abandoned + 1));
            gate->open();
            app.runUntilIdle();

            EXPECT_TRUE(outcome->ended);
            EXPECT_FALSE(outcome->reply.has_value());
            EXPECT_EQ(app.alert(), nullptr);
            EXPECT_FALSE(indicatorOn());
            EXPECT_TRUE(buttonOn());
        }
    }
}

TEST_F(ScreenRequestsTest, AReplyCountsOnlyWhileEveryTurnItWasAskedInIsStillNow) {
    support::storePlants({support::plant("rose")});
    for (bool passSecond : {false, true}) {
        SCOPED_TRACE(passSecond ? "the second turn passed" : "both turns still now");
        auto gate = std::make_shared<support::Gate>();
        server.on("", gated(ScriptedReply::json(listReply<SecondLevelItem>({"Pruning"})), gate));
        Turn plantTurn;
        Turn choiceTurn;
        (void)plantTurn.next();
        auto outcome = start(topics("rose")
                                 .askedIn(plantTurn, plantTurn.now())
                                 .askedIn(choiceTurn, choiceTurn.now()));
        app.runUntilInFlight(1);
        if (passSecond) {
            choiceTurn.pass();
        }
        gate->open();
        app.runUntilIdle();
        ASSERT_TRUE(outcome->ended);
        EXPECT_EQ(outcome->reply.has_value(), !passSecond);
        EXPECT_EQ(app.alert(), nullptr);
    }
}

// Loads that share a busy state: one that ends while a newer one is still out leaves the
// indicator on and the button off, whether its reply is used, dropped (whatever it carries) or
// ends in an alert.
TEST_F(ScreenRequestsTest, ALoadEndingWhileANewerIsOutLeavesTheBusyStateOn) {
    const struct {
        const char* what = "";
        ScriptedReply olderReply;
        bool sameTurn = false; // the newer load makes the older one stale
        bool olderGivesItems = false;
        bool olderAlerts = false;
        // Held until the newer load is out; otherwise it comes as soon as it can, and may reach
        // the device before the newer load supersedes it.
        bool olderHeld = true;
    } cases[] = {
        {.what = "the older reply is used",
         .olderReply = ScriptedReply::json(listReply<SecondLevelItem>({"Old"})),
         .olderGivesItems = true},
        {.what = "the older reply is dropped",
         .olderReply = ScriptedReply::json(listReply<SecondLevelItem>({"Old"})),
         .sameTurn = true},
        {.what = "the older reply fails",
         .olderReply = ScriptedReply::page(502, "<html>Bad Gateway</html>"),
         .olderAlerts = true},
        {.what = "the older reply is dropped: an error page",
         .olderReply = ScriptedReply::page(404, "<html>Not Found</html>"),
         .sameTurn = true,
         .olderHeld = false},
        {.what = "the older reply is dropped: an empty body",
         .olderReply = ScriptedReply::json(""),
         .sameTurn = true,
         .olderHeld = false},
        {.what = "the older reply is dropped: an item without its first field",
         .olderReply = ScriptedReply::json(R"([{"other":"x"}])"),
         .sameTurn = true,
         .olderHeld = false},
    };
    support::storePlants({support::plant("rose")});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto olderGate = c.olderHeld ? std::make_shared<support::Gate>() : nullptr;
        auto newerGate = std::make_shared<support::Gate>();
        server.on(topicsAddress("rose", "Rosaceae", "old"), gated(c.olderReply, olderGate));
        server.on(topicsAddress("rose", "Rosaceae", "new"),
                  gated(ScriptedReply::json(listReply<SecondLevelItem>({"New"})), newerGate));
        Turn olderTurn;
        Turn newerTurn;
        const auto requests = server.requestCount();
        auto older = start(topics("rose")
                               .then(res::SecondLevelLink, "old")
                               .askedIn(olderTurn, olderTurn.next())
                               .needingFirstFields());
        // Received before the newer load starts, so that what it supersedes is under way.
        ASSERT_TRUE(server.waitForRequests(requests + 1));
        Turn& turn = c.sameTurn ? olderTurn : newerTurn;
        auto newer = start(topics("rose")
                               .then(res::SecondLevelLink, "new")
                               .askedIn(turn, turn.next())
                               .needingFirstFields());
        if (olderGate) {
            app.runUntilInFlight(2);
            olderGate->open();
        }
        app.runUntilInFlight(1);
        // The older load's end, decoded off the UI thread, however slowly.
        app.runUntil([&] { return older->ended || app.alert() != nullptr; });
        EXPECT_TRUE(indicatorOn()) << "the newer load is still out";
        EXPECT_FALSE(buttonOn());
        if (c.olderAlerts) {
            requestError();
            // Answered without waiting for the newer load, which is still held.
            ASSERT_TRUE(toolkit::AlertCenter::answer(0));
            app.runUntilInFlight(1);
            EXPECT_FALSE(buttonOn()) << "answering the older alert leaves the button off";
            EXPECT_TRUE(indicatorOn());
        }
        EXPECT_EQ(app.alert(), nullptr);
        ASSERT_TRUE(older->ended);
        EXPECT_EQ(older->reply.has_value(), c.olderGivesItems);

        newerGate->open();
        app.runUntilIdle();
        ASSERT_TRUE(newer->ended);
        ASSERT_TRUE(newer->reply.has_value());
        EXPECT_EQ(newer->reply->items.at(0).first, "New");
        EXPECT_FALSE(indicatorOn());
        EXPECT_TRUE(buttonOn());
    }
}

// A failed reply ends in the request error, with the indicator already off; the button comes
// back only once the alert is read.
TEST_F(ScreenRequestsTest, AFailedReplyEndsInTheRequestErrorAndTheButtonReturnsOnceItIsRead) {
    support::storePlants({support::plant("rose")});
    server.on("", ScriptedReply::page(502, "<html>Bad Gateway</html>"));
    auto outcome = start(topics("rose"));
    app.runUntilIdle();
    EXPECT_TRUE(support::matchesFormat(res::UnreadableStatusFormat, requestError()));
    EXPECT_FALSE(indicatorOn());
    EXPECT_FALSE(buttonOn());
    EXPECT_FALSE(outcome->ended) << "the request ends once its alert is read";

    app.answer(res::DismissText);
    EXPECT_TRUE(outcome->ended);
    EXPECT_FALSE(outcome->reply.has_value());
    EXPECT_TRUE(buttonOn());
    EXPECT_EQ(app.alert(), nullptr);
}

TEST_F(ScreenRequestsTest, AnItemWithoutItsFirstFieldIsRefusedOnlyWhenTheRequestNeedsIt) {
    support::storePlants({support::plant("rose")});
    server.on("", ScriptedReply::json(R"([{"topic":"Pruning"},{"other":"x"}])"));

    auto lenient = start(topics("rose"));
    app.runUntilIdle();
    ASSERT_TRUE(lenient->reply.has_value());
    ASSERT_EQ(lenient->reply->items.size(), 2u);
    EXPECT_FALSE(lenient->reply->items[1].first.has_value());

    auto strict = start(topics("rose").needingFirstFields());
    app.runUntilIdle();
    const auto message = requestError();
    EXPECT_TRUE(support::matchesFormat(res::UnreadableReplyFormat, message)) << message;
    EXPECT_NE(message.find(str(SecondLevelItem::properties()[0].name)), std::string::npos)
        << message;
    EXPECT_FALSE(indicatorOn());
    app.answer(res::DismissText);
    EXPECT_TRUE(strict->ended);
    EXPECT_FALSE(strict->reply.has_value());
    EXPECT_TRUE(buttonOn());
}

TEST_F(ScreenRequestsTest, AnEmptyReplyEndsInItsAlertWithTheBusyStateAlreadyCleared) {
    support::storePlants({support::plant("rose")});
    server.on("", ScriptedReply::json(""));
    auto outcome = start(topics("rose"));
    app.runUntilIdle();
    ASSERT_NE(app.alert(), nullptr);
    EXPECT_EQ(app.alert()->title, res::ProblemTitleText);
    EXPECT_FALSE(indicatorOn());
    EXPECT_TRUE(buttonOn());
    EXPECT_FALSE(outcome->ended);
    app.dismissAlert(res::EmptyReplyText);
    EXPECT_TRUE(outcome->ended);
    EXPECT_FALSE(outcome->reply.has_value());
}

// Without a plant to ask with nothing is sent: one alert ends the request. The busy state shows
// only once the plant is found, so for a removed plant or a failed store it never comes on.
TEST_F(ScreenRequestsTest, WithoutAPlantToAskWithNothingIsSentAndOneAlertEndsTheRequest) {
    struct Case {
        const char* what;
        const char* key;
        std::function<void()> meanwhile;
        std::string_view message; // the message, or its format when `isFormat`
        bool isFormat;
        bool buttonOffUntilRead;
    };
    // In this order: the last one leaves no store behind.
    const Case cases[] = {
        {"the plant was removed", "rose",
         [] {
             records::LocalStore store;
             store.deleteRecord(*store.findRecord("rose"));
             store.close();
         },
         res::RecordMissingText, false, false},
        {"the plant has no family", "bare", [] {}, res::IncompleteRecordFormat, true, true},
        {"the store is no database", "rose",
         [] {
             const auto file =
                 std::filesystem::path(support::databaseFolder()) / res::DatabaseFileName;
             std::ofstream(file, std::ios::trunc) << std::string(4096, 'x');
         },
         res::DatabaseErrorFormat, true, false},
    };
    support::storePlants({support::plant("rose"), support::plant("bare", "Gloria", std::nullopt)});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.meanwhile();
        auto outcome = start(topics(c.key));
        app.runUntilIdle();
        ASSERT_NE(app.alert(), nullptr);
        EXPECT_EQ(app.alert()->title, res::ProblemTitleText);
        const auto message = app.alert()->message;
        if (c.isFormat) {
            EXPECT_TRUE(support::matchesFormat(c.message, message)) << message;
            EXPECT_EQ(message.find(support::databaseFolder()), std::string::npos) << message;
        } else {
            EXPECT_EQ(message, c.message);
        }
        EXPECT_FALSE(indicatorOn());
        EXPECT_EQ(buttonOn(), !c.buttonOffUntilRead);
        app.answer(res::DismissText);
        EXPECT_TRUE(outcome->ended);
        EXPECT_FALSE(outcome->reply.has_value());
        EXPECT_TRUE(buttonOn());
        EXPECT_EQ(app.alert(), nullptr);
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

// The picture of a plant is named by the last item of its lookup; a lookup without a name names
// none, and one asked in an earlier turn gives nothing. It never touches a busy state. It is
// described as the picture of the plant it was looked up for.
TEST_F(ScreenRequestsTest, APictureIsNamedByTheLastItemOfItsLookup) {
    const struct {
        const char* what;
        std::string body;
        bool stale;
        std::optional<std::string> name; // none: no picture given
    } cases[] = {
        {"three items", listReply<records::ImageLookupItem>({"x.jpg", "y.jpg", "my rose.jpg"}),
         false, "my rose.jpg"},
        {"no items", "[]", false, ""},
        {"an item without its name", R"([{"other":"x"}])", false, ""},
        {"asked in an earlier turn", listReply<records::ImageLookupItem>({"x.jpg"}), true,
         std::nullopt},
    };
    support::storePlants({support::plant("rose", "Gloria", "Rosa/wild")});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto gate = std::make_shared<support::Gate>();
        server.on("", gated(ScriptedReply::json(c.body), gate));
        Turn turn;
        auto outcome = std::make_shared<PictureOutcome>();
        askPicture("rose", &turn, turn.next(), outcome);
        app.runUntilInFlight(1);
        if (c.stale) {
            turn.pass();
        }
        gate->open();
        app.runUntilIdle();
        EXPECT_TRUE(outcome->ended);
        EXPECT_EQ(app.alert(), nullptr);
        EXPECT_FALSE(indicatorOn());
        EXPECT_TRUE(buttonOn());
        ASSERT_EQ(outcome->picture.has_value(), c.name.has_value());
        if (c.name) {
            EXPECT_EQ(outcome->picture->name, *c.name);
            EXPECT_EQ(outcome->picture->address, server.baseAddress() + "Rosa%2Fwild" +
                                                     str(res::ImageAddressLink) +
                                                     net::escapeData(*c.name));
            // What it shows is the plant it was looked up for, whatever it is called.
            EXPECT_EQ(outcome->picture->description, support::pictureOf("rose"));
        }
    }
}

// A lookup that fails ends in its one alert and gives no picture, so that a screen keeps the
// picture it showed; it never touches a busy state.
TEST_F(ScreenRequestsTest, AFailedPictureLookupEndsInOneAlertAndGivesNoPicture) {
    const struct {
        const char* what;
        const char* key;
        ScriptedReply reply;
        std::string_view alert; // empty: the request error
    } failures[] = {
        {"an empty body", "rose", ScriptedReply::json(""), res::EmptyReplyText},
        {"no list", "rose", ScriptedReply::json("{}"), {}},
        {"an error page", "rose", ScriptedReply::page(500, "<html>Server Error</html>"), {}},
        {"a plant no longer stored", "gone",
         ScriptedReply::json(listReply<records::ImageLookupItem>({"x.jpg"})),
         res::RecordMissingText},
    };
    support::storePlants({support::plant("rose", "Gloria", "Rosa/wild")});
    for (const auto& f : failures) {
        SCOPED_TRACE(f.what);
        server.on("", f.reply);
        Turn turn;
        auto outcome = std::make_shared<PictureOutcome>();
        askPicture(f.key, &turn, turn.next(), outcome);
        app.runUntilIdle();
        if (f.alert.empty()) {
            requestError();
        } else {
            ASSERT_NE(app.alert(), nullptr);
            EXPECT_EQ(app.alert()->title, res::ProblemTitleText);
            EXPECT_EQ(app.alert()->message, f.alert);
        }
        EXPECT_FALSE(outcome->ended) << "the lookup ends once its alert is read";
        app.answer(res::DismissText);
        EXPECT_TRUE(outcome->ended);
        EXPECT_FALSE(outcome->picture.has_value());
        EXPECT_EQ(app.alert(), nullptr);
        EXPECT_FALSE(indicatorOn());
        EXPECT_TRUE(buttonOn());
    }
    EXPECT_EQ(server.requestCount(), 3u) << "nothing is asked for a plant no longer stored";
}

} // namespace
