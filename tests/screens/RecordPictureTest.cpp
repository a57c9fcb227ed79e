// The picture of the chosen plant, as both screens that show one hold it: the lookup run on a
// real store and a loopback server, and what the image view shows and says after it.
#include "support/AppDriver.hpp"
#include "support/Plants.hpp"
#include "support/Replies.hpp"
#include "support/TestServer.hpp"

#include <net/Uri.hpp>
#include <record_drill_down/RecordDrillDownScreen.hpp>
#include <record_query/RecordQueryScreen.hpp>
#include <records/ReplyItems.hpp>
#include <remote/RemoteQuery.hpp>
#include <requests/RecordPicture.hpp>
#include <resources/Resources.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using support::listReply;
using support::ScriptedReply;
using support::str;

// A screen that shows the chosen plant's picture, opened from the start screen.
struct PictureScreen {
    const char* name;
    std::function<screens::RecordPicture&(support::AppDriver&)> open;
};

// Named in test output by its name alone.
void PrintTo(const PictureScreen& screen, std::ostream* out) {
    *out << screen.name;
}

const PictureScreen Screens[] = {
    {"Query",
     [](support::AppDriver& app) -> screens::RecordPicture& {
         app.tap("actionButton");
         return app.top<screens::RecordQueryScreen>().recordPicture();
     }},
    {"Shopping",
     [](support::AppDriver& app) -> screens::RecordPicture& {
         app.tap("shopButton");
         return app.top<screens::RecordDrillDownScreen>().recordPicture();
     }},
};

class RecordPictureTest : public ::testing::TestWithParam<PictureScreen> {
protected:
    RecordPictureTest() {
        remote::setServiceBaseAddressForTesting(server.baseAddress());
        const auto stored = support::storePlants(
            {support::plant("rose"), support::plant("fern", "Gloria", "Polypodiaceae")});
        rose = stored[0].id;
        fern = stored[1].id;
        serve("rose", ScriptedReply::json(listReply<records::ImageLookupItem>({"rose.jpg"})));
    }
    ~RecordPictureTest() override { remote::setServiceBaseAddressForTesting(std::nullopt); }

    void serve(std::string_view key, ScriptedReply reply) {
        server.on(str(res::ImageLookupHead) + str(key), std::move(reply));
    }
    // Looks up and waits for the lookup to end.
    void load(std::int32_t id) {
        picture->load(id);
        app.runUntilIdle();
    }

    std::string pictureShown() { return app.find<toolkit::Image>("recordImage").source(); }
    std::string pictureNamed() { return app.find<toolkit::Image>("recordImage").description(); }
    std::string address(std::string_view family, std::string_view name) {
        return server.baseAddress() + net::escapeData(family) + str(res::ImageAddressLink) +
               net::escapeData(name);
    }

    support::TestServer server;
    support::AppDriver app;
    std::int32_t rose = 0;
    std::int32_t fern = 0;
    screens::RecordPicture* picture = nullptr;
};

// The picture is named by the last item of its lookup, and is named after its plant; a later
// lookup without items lends it nothing of the earlier one. The other replies a lookup may get
// are the screen requests' (ScreenRequestsTest): an item without its name, a lookup grown stale.
TEST_P(RecordPictureTest, APictureIsTheLastItemsAndAReplyWithoutItemsLendsNoEarlierName) {
    struct Case {
        const char* name;
        std::string body;
        std::string shown;
    };
    const Case cases[] = {
        {"three items", listReply<records::ImageLookupItem>({"x.jpg", "y.jpg", "z.jpg"}),
         address("Rosaceae", "z.jpg")},
        {"no items, after a named picture", "[]", address("Rosaceae", "")},
    };
    picture = &GetParam().open(app);
    EXPECT_EQ(pictureShown(), "");
    EXPECT_EQ(pictureNamed(), "") << "no picture, no name";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serve("rose", ScriptedReply::json(c.body));
        load(rose);
        EXPECT_EQ(app.alert(), nullptr);
        EXPECT_EQ(pictureShown(), c.shown);
        EXPECT_EQ(pictureNamed(), support::pictureOf("rose"));
    }
    // A nameless picture of another plant is named after that plant.
    serve("fern", ScriptedReply::json("[]"));
    load(fern);
    EXPECT_EQ(app.alert(), nullptr);
    EXPECT_EQ(pictureShown(), address("Polypodiaceae", ""));
    EXPECT_EQ(pictureNamed(), support::pictureOf("fern"));
}

// A failed lookup ends in its one alert and leaves the picture and its name to the plant whose
// picture it is: a screen reader does not name it after the plant chosen since. Each kind of
// failure is the screen requests' to tell apart (ScreenRequestsTest).
TEST_P(RecordPictureTest, AFailedLookupShowsItsAlertAndKeepsThePictureAndItsName) {
    struct Case {
        const char* name = "";
        ScriptedReply reply;
        bool requestError = false; // else the empty reply's alert
    };
    const Case cases[] = {
        {"empty reply", ScriptedReply::json(""), false},
        {"error page", ScriptedReply::page(500, "<html>Server Error</html>"), true},
        {"not JSON", ScriptedReply::json("<html>Server Error</html>"), true},
    };
    picture = &GetParam().open(app);
    load(rose);
    ASSERT_EQ(app.alert(), nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serve("fern", c.reply);
        load(fern);
        const auto* shown = app.alert();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->title, res::ProblemTitleText);
        if (c.requestError) {
            EXPECT_TRUE(support::isRequestErrorMessage(shown->message)) << shown->message;
        } else {
            EXPECT_EQ(shown->message, res::EmptyReplyText);
        }
        app.answer(res::DismissText);
        EXPECT_EQ(app.alert(), nullptr) << "one alert";
        EXPECT_EQ(pictureShown(), address("Rosaceae", "rose.jpg"));
        EXPECT_EQ(pictureNamed(), support::pictureOf("rose"));
    }
}

// The rose's first lookup is held until the newer ones have ended and the fern's fails: neither
// shows, though the rose is looked up again (what counts is the lookup's turn, not the plant),
// and the stale failure shows no alert.
TEST_P(RecordPictureTest, OnlyTheNewestLookupSetsThePicture) {
    auto held = std::make_shared<support::Gate>();
    auto roseLookups = std::make_shared<std::atomic<int>>(0);
    server.on(str(res::ImageLookupHead) + "rose", [=](const std::string&) {
        const int lookup = ++*roseLookups;
        auto reply = ScriptedReply::json(
            listReply<records::ImageLookupItem>({"rose-" + std::to_string(lookup)}));
        if (lookup == 1) {
            reply.gate = held;
        }
        return reply;
    });
    serve("fern", ScriptedReply::page(500, "<html>Server Error</html>"));
    picture = &GetParam().open(app);
    for (const auto id : {rose, fern, rose}) {
        // Each lookup is received before the next one supersedes it.
        const auto requests = server.requestCount();
        picture->load(id);
        ASSERT_TRUE(server.waitForRequests(requests + 1));
    }
    app.runUntilInFlight(1);
    EXPECT_EQ(pictureShown(), address("Rosaceae", "rose-2"));

    held->open();
    app.runUntilIdle();
    EXPECT_EQ(server.requestCount(), 3u);
    EXPECT_EQ(app.alert(), nullptr);
    EXPECT_EQ(pictureShown(), address("Rosaceae", "rose-2"));
    EXPECT_EQ(pictureNamed(), support::pictureOf("rose"));
}

INSTANTIATE_TEST_SUITE_P(BothScreens, RecordPictureTest, ::testing::ValuesIn(Screens),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
