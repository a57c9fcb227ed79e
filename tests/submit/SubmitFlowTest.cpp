/*
 * Drives the register screen end to end through SubmitFixture, where each test seeds the local
 * store, opens the form from the start screen, fills it, scripts the loopback server's reply and
 * taps Register. It then checks the alert, the stored records, the listed keys, the entries and
 * the busy indicator. Replies held behind a support::Gate let a test act while a registration is
 * still out, and runUntilInFlight and runUntilIdle choose how far the loop runs before the next
 * check. The fixture's constructor points the remote query at the test server, and its destructor
 * clears that address again.
 */
#include "SubmitFixture.hpp"
#include "support/StoreFill.hpp"

#include <record_detail/RecordDetailScreen.hpp>
#include <remote/RemoteQuery.hpp>
#include <start_screen/StartScreen.hpp>
#include <toolkit/Alerts.hpp>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <atomic>
#include <functional>
#include <memory>

namespace {

using screens::SubmitRecordScreen;
using submittest::acceptedReply;
using submittest::plant;
using submittest::statusReply;

// Two entries of the picker's item texts, taken by index. They are chosen in the picker, expected
// in request paths and compared with a stored record's choice text.
const std::string_view Roses = res::ChoiceItemTexts[17];
const std::string_view Lilies = res::ChoiceItemTexts[13];

// Builds the expected request target: "/" + SubmitAddressHead + key + AddressJoinText + family +
// SubmitAddressLink + nickname. Callers pass key and nickname already escaped, and the family goes
// in exactly as given.
std::string requestFor(std::string_view key, std::string_view family, std::string_view nickname) {
    return "/" + std::string(res::SubmitAddressHead) + std::string(key) +
           std::string(res::AddressJoinText) + std::string(family) +
           std::string(res::SubmitAddressLink) + std::string(nickname);
}

// An empty subclass that groups these tests under their own name and serves as the base of
// HeldRegistrationTest.
class SubmitFlowTest : public submittest::SubmitFixture {};

TEST_F(SubmitFlowTest, OpensWithTheFamiliesUnchosenAndTheStoredPlantsInOrder) {
    seed(plant("ROSE-1", "Gloria", std::string(Roses)));
    seed(plant("LILY-2", "Stargazer", std::string(Lilies)));
    auto& screen = openRegister();

    // The register screen is the only modal page. The picker lists every item text in order with
    // nothing chosen, and the list shows the seeded plants in the order they were stored.
    EXPECT_EQ(app.modalDepth(), 1u);
    const auto& picker = app.find<toolkit::Picker>("choicePicker");
    ASSERT_EQ(picker.items().size(), res::ChoiceItemTexts.size());
    for (std::size_t i = 0; i < picker.items().size(); ++i) {
        EXPECT_EQ(picker.items()[i], res::ChoiceItemTexts[i]);
    }
    EXPECT_FALSE(picker.hasSelection());
    EXPECT_EQ(listedKeys(), (std::vector<std::string>{"ROSE-1", "LILY-2"}));
    EXPECT_FALSE(busy());
    EXPECT_EQ(screen.lastStatus(), "");
    EXPECT_FALSE(screen.lastReply().has_value());
    // Opening the form sends nothing to the service.
    EXPECT_EQ(server.requestCount(), 0u);
}

// Home presents a new start screen above the form instead of closing it. The form stays at the
// bottom of the modal stack, and Register then stacks a third, distinct form.
TEST_F(SubmitFlowTest, TheHomeButtonPresentsANewStartScreenAboveTheForm) {
    auto& screen = openRegister();
    app.tap("homeButton");
    EXPECT_EQ(app.modalDepth(), 2u);
    EXPECT_NO_THROW(app.top<screens::StartScreen>());
    EXPECT_EQ(app.window().modalStack().pages()[0].get(), &screen);
    app.tap("registerButton");
    EXPECT_EQ(app.modalDepth(), 3u);
    EXPECT_NE(&app.top<SubmitRecordScreen>(), &screen);
}

// Fields are checked in the order tag, nickname, family, and only the first missing one is
// reported. That is why "nothing filled" shows the tag's alert.
TEST_F(SubmitFlowTest, AMissingValueShowsOnlyItsAlertThenFocusesItsView) {
    struct Case {
        const char* what;
        std::string key, nickname;
        std::string_view family; // empty: none chosen
        std::string_view message;
        const char* focused;
    } cases[] = {
        {"nothing filled", "", "", "", res::FirstEntryMissingText, "keyEntry"},
        {"no tag", "", "Gloria", Roses, res::FirstEntryMissingText, "keyEntry"},
        {"no nickname", "ROSE-1", "", Roses, res::SecondEntryMissingText, "secondTextEntry"},
        {"no family", "ROSE-1", "Gloria", "", res::ChoiceMissingText, "choicePicker"},
    };
    serviceAnswers(acceptedReply());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        openRegister();
        if (!c.key.empty()) {
            app.type("keyEntry", c.key);
        }
        if (!c.nickname.empty()) {
            app.type("secondTextEntry", c.nickname);
        }
        if (!c.family.empty()) {
            app.chooseText("choicePicker", c.family);
        }
        // Both entries lose focus before submitting, so the later check proves that dismissing the
        // alert moved the focus rather than the typing.
        app.find<toolkit::Entry>("keyEntry").unfocus();
        app.find<toolkit::Entry>("secondTextEntry").unfocus();
        // The named view is either a Picker or an Entry. The reference dynamic_cast throws
        // std::bad_cast if it is neither.
        auto focused = [&] {
            auto& view = app.findView(c.focused);
            if (auto* picker = dynamic_cast<toolkit::Picker*>(&view)) {
                return picker->isFocused();
            }
            return dynamic_cast<toolkit::Entry&>(view).isFocused();
        };

        app.tap("submitButton");
        ASSERT_NE(app.alert(), nullptr);
        EXPECT_EQ(app.alert()->title, res::ProblemTitleText);
        // Exactly one alert is queued, even when several fields are empty.
        EXPECT_EQ(toolkit::AlertCenter::queued(), 1u);
        EXPECT_FALSE(focused()) << "the focus moves only once the alert is dismissed";
        app.dismissAlert(c.message);

        EXPECT_EQ(app.alert(), nullptr);
        EXPECT_TRUE(focused());
        EXPECT_EQ(entryText("keyEntry"), c.key);
        EXPECT_EQ(entryText("secondTextEntry"), c.nickname);
        EXPECT_FALSE(busy());
        // Each case returns through a new start screen, so the next openRegister starts on a
        // fresh, empty form.
        app.tap("homeButton");
    }
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_TRUE(stored().empty());
}

// Reserved characters are percent-escaped. For example '&' becomes %26, '?' %3F, '#' %23, '/' %2F,
// '{' %7B, a space %20 (not '+'), '=' %3D, '+' %2B and '%' %25.
TEST_F(SubmitFlowTest, TheRequestCarriesTagFamilyAndNicknameInThatOrderEscaped) {
    openRegister();
    serviceAnswers(acceptedReply());
    fillForm("a&b?c#d/e{f} g", "x=y+z%", Roses);
    app.tap("submitButton");
    app.dismissAlert(res::SubmitAcceptedText);

    ASSERT_EQ(server.targets().size(), 1u);
    EXPECT_EQ(server.targets()[0],
              requestFor("a%26b%3Fc%23d%2Fe%7Bf%7D%20g", Roses, "x%3Dy%2Bz%25"));
    // The platform names the application, as its bundle says, in every request.
    const auto agent = server.requests()[0].header("User-Agent").value_or("");
    // Only the User-Agent's prefix is checked: application name, "/", version, then a space.
    EXPECT_TRUE(agent.starts_with(std::string(res::ApplicationName) + "/" +
                                  std::string(res::ApplicationVersion) + " "))
        << agent;
}

// The gated reply holds the service's verdict, so the test can see the screen while the
// registration is out.
TEST_F(SubmitFlowTest, AnAcceptedPlantIsStoredListedAndTheFormEmptiedButForItsFamily) {
    seed(plant("LILY-1", "Stargazer", std::string(Lilies)));
    auto& screen = openRegister();
    auto reply = support::ScriptedReply::json(acceptedReply());
    reply.gate = std::make_shared<support::Gate>();
    server.on("", reply);
    fillForm("ROSE-7", "Climber by the gate", Roses);

    // The button is tapped directly, so the test can look at the screen before the gated reply is
    // released.
    ASSERT_TRUE(app.find<toolkit::Button>("submitButton").tap());
    EXPECT_TRUE(busy()) << "busy while the service decides";
    EXPECT_EQ(app.alert(), nullptr);
    // Releasing the gate and running the loop delivers the accepted reply, which raises the
    // success alert with the indicator already off.
    reply.gate->open();
    app.runUntilIdle();

    ASSERT_NE(app.alert(), nullptr);
    EXPECT_EQ(app.alert()->title, res::SuccessTitleText);
    EXPECT_FALSE(busy()) << "off before the closing alert";
    app.dismissAlert(res::SubmitAcceptedText);

    const auto records = stored();
    ASSERT_EQ(records.size(), 2u);
    const auto& added = records[1];
    // The new plant is appended after the seeded one with a larger id. None of its extra texts are
    // set.
    EXPECT_GT(added.id, records[0].id);
    EXPECT_EQ(added.keyText, "ROSE-7");
    EXPECT_EQ(added.secondText, "Climber by the gate");
    EXPECT_EQ(added.choiceText, Roses);
    EXPECT_FALSE(added.extraText1 || added.extraText2 || added.extraText3 || added.extraText4);

    EXPECT_EQ(listedKeys(), (std::vector<std::string>{"LILY-1", "ROSE-7"}));
    EXPECT_EQ(entryText("keyEntry"), "");
    EXPECT_EQ(entryText("secondTextEntry"), "");
    // The picker keeps its chosen family, so the next plant of the same family needs only the two
    // entries.
    EXPECT_EQ(app.find<toolkit::Picker>("choicePicker").selectedItem(), Roses);
    EXPECT_EQ(screen.lastStatus(), res::AcceptedStatusValue);
    EXPECT_EQ(app.modalDepth(), 1u);
}

// The status of the reply's last item decides, compared exactly. "Accepted" with a capital, "
// accepted" with a leading blank and "" all count as refusals, and lastStatus records them.
TEST_F(SubmitFlowTest, TheLastItemsStatusDecidesAndARejectedPlantIsNotStored) {
    struct Case {
        std::string body;
        std::string status;
    } cases[] = {
        {statusReply({"on hold", res::AcceptedStatusValue, "duplicate tag"}), "duplicate tag"},
        {statusReply({"Accepted"}), "Accepted"}, // the comparison is exact
        {statusReply({res::AcceptedStatusValue, " accepted"}), " accepted"},
        {statusReply({""}), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        auto& screen = openRegister();
        serviceAnswers(c.body);
        fillForm("ROSE-1", "Gloria", Roses);
        app.tap("submitButton");
        ASSERT_NE(app.alert(), nullptr);
        EXPECT_EQ(app.alert()->title, res::ProblemTitleText);
        app.dismissAlert(res::SubmitRejectedText);

        EXPECT_EQ(screen.lastStatus(), c.status);
        EXPECT_FALSE(busy());
        EXPECT_EQ(entryText("keyEntry"), "ROSE-1");
        EXPECT_EQ(entryText("secondTextEntry"), "Gloria");
        EXPECT_TRUE(listedKeys().empty());
        app.tap("homeButton");
    }
    EXPECT_TRUE(stored().empty());
}

// Concatenates text the given number of times. "é" is two bytes in UTF-8, so repeat("é", n) has n
// characters but 2n bytes.
static std::string repeat(std::string_view text, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

// The service may say in words why it refused: the alert gives them after its own text. Only the
// deciding item's words count.
TEST_F(SubmitFlowTest, ARefusalShowsTheServicesMessageAfterTheGenericText) {
    // The names of a reply item's status and message fields.
    const std::string status(res::SubmitReplyItemKeys[0]);
    const std::string message(res::SubmitReplyItemKeys[1]);
    const std::string generic(res::SubmitRejectedText);
    // The refusal text is the generic text, then a blank, then the last item's message in isolated
    // direction, but only for a non-empty string. Empty, null or earlier-item messages show the
    // generic text alone. The cut counts characters: MaxServiceWords + 1 copies of "é" show
    // MaxServiceWords copies plus "…", while exactly MaxServiceWords show no ellipsis.
    const struct {
        const char* what;
        nlohmann::json items;
        std::string shown;
    } cases[] = {
        {"no message", {{{status, "duplicate tag"}}}, generic},
        {"a message",
         {{{status, "duplicate tag"}, {message, "ROSE-1 is registered already."}}},
         // In its own direction, whichever way the generic text runs.
         generic + " " + res::isolated("ROSE-1 is registered already.")},
        {"an empty message", {{{status, "duplicate tag"}, {message, ""}}}, generic},
        {"a null message", {{{status, "duplicate tag"}, {message, nullptr}}}, generic},
        {"a message on an earlier item only",
         {{{status, "on hold"}, {message, "Wait."}}, {{status, "duplicate tag"}}},
         generic},
        // A message of a megabyte is cut to what a person reads, at a character's boundary.
        {"a message of a megabyte",
         {{{status, "duplicate tag"}, {message, std::string(1'000'000, 'x')}}},
         generic + " " + res::isolated(std::string(remote::MaxServiceWords, 'x') + "…")},
        {"a message of two-byte characters just over the cut",
         {{{status, "duplicate tag"}, {message, repeat("é", remote::MaxServiceWords + 1)}}},
         generic + " " + res::isolated(repeat("é", remote::MaxServiceWords) + "…")},
        {"a message of two-byte characters at the cut",
         {{{status, "duplicate tag"}, {message, repeat("é", remote::MaxServiceWords)}}},
         generic + " " + res::isolated(repeat("é", remote::MaxServiceWords))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        openRegister();
        serviceAnswers(c.items.dump());
        fillForm("ROSE-1", "Gloria", Roses);
        app.tap("submitButton");
        ASSERT_NE(app.alert(), nullptr);
        EXPECT_EQ(app.alert()->title, res::ProblemTitleText);
        app.dismissAlert(c.shown);
        EXPECT_EQ(entryText("keyEntry"), "ROSE-1");
        app.tap("homeButton");
    }
    EXPECT_TRUE(stored().empty());
}

// A person may tap Register again, or type the next plant, before the service has answered.
// The indicator runs while any registration is out; a reply empties only the entries that still
// hold what it sent. While a reply is held, the person's actions do not wait for the loop.
class HeldRegistrationTest : public SubmitFlowTest {
protected:
    // Focuses the entry and types into it without running the loop, so the typing lands while a
    // reply is still held.
    void typeNow(std::string_view entry, std::string text) {
        auto& view = app.find<toolkit::Entry>(entry);
        view.focus();
        view.typeText(std::move(text));
    }
    // Checks the alert's message and answers its first button through AlertCenter directly, again
    // without running the loop.
    void dismissNow(std::string_view message) {
        ASSERT_NE(app.alert(), nullptr);
        EXPECT_EQ(app.alert()->message, message);
        toolkit::AlertCenter::answer(0);
    }
};

TEST_F(HeldRegistrationTest, TwoQuickTapsKeepTheIndicatorOnUntilTheSlowerReplyComes) {
    auto held = std::make_shared<support::Gate>();
    // The handler runs on the server's thread, so the count of requests is atomic. Only the second
    // request is held behind the gate.
    auto asked = std::make_shared<std::atomic<int>>(0);
    server.on("", [held, asked](const std::string&) {
        auto reply = support::ScriptedReply::json(acceptedReply());
        if (++*asked == 2) {
            reply.gate = held;
        }
        return reply;
    });
    openRegister();
    fillForm("ROSE-1", "Gloria", Roses);
    auto& submit = app.find<toolkit::Button>("submitButton");
    ASSERT_TRUE(submit.tap());
    ASSERT_TRUE(submit.tap());

    // Runs until one request remains out. The first reply has then arrived and raised its success
    // alert, while the second keeps the indicator on.
    app.runUntilInFlight(1);
    EXPECT_TRUE(busy()) << "the second registration is still out";
    dismissNow(res::SubmitAcceptedText);
    // The first reply emptied the tag because the entry still held "ROSE-1".
    EXPECT_EQ(entryText("keyEntry"), "");
    typeNow("keyEntry", "IRIS-2");
    typeNow("secondTextEntry", "Blue flag");
    EXPECT_TRUE(busy());

    held->open();
    app.runUntilIdle();
    EXPECT_FALSE(busy());
    app.dismissAlert(res::SubmitAcceptedText);
    // The second reply finds IRIS-2 and Blue flag, not what it sent, so it leaves both entries.
    // The test expects a single stored record after both accepted replies.
    EXPECT_EQ(entryText("keyEntry"), "IRIS-2") << "the next plant is not lost";
    EXPECT_EQ(entryText("secondTextEntry"), "Blue flag");
    EXPECT_EQ(stored().size(), 1u);
}

// Each entry is emptied only if its text equals what was sent. Typing ROSE-1 again counts as
// unchanged, so that entry is emptied.
TEST_F(HeldRegistrationTest, AnAcceptedPlantEmptiesOnlyTheEntriesThatStillHoldWhatWasSent) {
    const struct {
        const char* what;
        std::string key, nickname; // typed while the service decides; empty: left as sent
        std::string keyAfter, nicknameAfter;
    } cases[] = {
        {"nothing typed", "", "", "", ""},
        {"a new nickname", "", "Rambler", "", "Rambler"},
        {"a new tag", "ROSE-2", "", "ROSE-2", ""},
        {"a new tag and nickname", "ROSE-3", "Rambler", "ROSE-3", "Rambler"},
        {"the same tag typed again", "ROSE-1", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto held = std::make_shared<support::Gate>();
        auto reply = support::ScriptedReply::json(acceptedReply());
        reply.gate = held;
        server.on("", reply);
        openRegister();
        fillForm("ROSE-1", "Gloria", Roses);
        ASSERT_TRUE(app.find<toolkit::Button>("submitButton").tap());
        if (!c.key.empty()) {
            typeNow("keyEntry", c.key);
        }
        if (!c.nickname.empty()) {
            typeNow("secondTextEntry", c.nickname);
        }
        held->open();
        app.runUntilIdle();
        app.dismissAlert(res::SubmitAcceptedText);
        EXPECT_EQ(entryText("keyEntry"), c.keyAfter);
        EXPECT_EQ(entryText("secondTextEntry"), c.nicknameAfter);
        app.tap("homeButton");
    }
}

// "[]" is read as a reply with no items. lastReply holds an empty list, lastStatus stays "", and
// the plant is refused.
TEST_F(SubmitFlowTest, AnEmptyArrayConfirmsNothingEvenAfterAnAcceptedPlant) {
    auto& screen = openRegister();

    serviceAnswers("[]");
    fillForm("ROSE-1", "Gloria", Roses);
    app.tap("submitButton");
    app.dismissAlert(res::SubmitRejectedText);
    EXPECT_EQ(screen.lastStatus(), "");
    ASSERT_TRUE(screen.lastReply().has_value());
    EXPECT_TRUE(screen.lastReply()->empty());
    EXPECT_TRUE(stored().empty());

    serviceAnswers(acceptedReply());
    // The refusal kept the form filled, so tapping again resends ROSE-1, Gloria and the family.
    app.tap("submitButton");
    app.dismissAlert(res::SubmitAcceptedText);
    ASSERT_EQ(stored().size(), 1u);

    // The earlier status stays, but it does not confirm this plant.
    serviceAnswers("[]");
    fillForm("ROSE-2", "Rambler", Roses);
    app.tap("submitButton");
    ASSERT_NE(app.alert(), nullptr);
    EXPECT_EQ(app.alert()->title, res::ProblemTitleText);
    app.dismissAlert(res::SubmitRejectedText);
    // lastStatus still shows the earlier accepted status, yet ROSE-2 is neither stored nor listed,
    // and its entries stay filled.
    EXPECT_EQ(screen.lastStatus(), res::AcceptedStatusValue);
    EXPECT_EQ(stored().size(), 1u);
    EXPECT_EQ(listedKeys(), (std::vector<std::string>{"ROSE-1"}));
    EXPECT_EQ(entryText("keyEntry"), "ROSE-2");
    EXPECT_EQ(entryText("secondTextEntry"), "Rambler");
    EXPECT_FALSE(busy());
}

// An empty body is not "[]". It raises EmptyReplyText, and lastReply stays empty.
TEST_F(SubmitFlowTest, AnEmptyBodyEndsInTheEmptyReplyAlert) {
    auto& screen = openRegister();
    serviceAnswers("");
    fillForm("ROSE-1", "Gloria", Roses);
    app.tap("submitButton");
    ASSERT_NE(app.alert(), nullptr);
    EXPECT_EQ(app.alert()->title, res::ProblemTitleText);
    EXPECT_FALSE(busy());
    app.dismissAlert(res::EmptyReplyText);
    EXPECT_FALSE(screen.lastReply().has_value());
    EXPECT_EQ(entryText("keyEntry"), "ROSE-1");
    EXPECT_TRUE(stored().empty());
}

// Only a list of statuses is the service's answer to a registration: the screen refuses a reply
// with an item that has none. What else a reply can lack is the query's to tell.
TEST_F(SubmitFlowTest, AReplyWithAnItemWithoutAStatusEndsInTheRequestErrorAlert) {
    const std::string accepted(res::AcceptedStatusValue);
    const std::string key(res::SubmitReplyItemKeys[0]);
    // Each body has an item without a string status: an empty object, a null status, a different
    // key, or a later item missing the status after an accepted one.
    const std::string bodies[] = {
        "[{}]",
        R"([{")" + key + R"(":null}])",
        R"([{"state":")" + accepted + R"("}])",
        R"([{")" + key + R"(":")" + accepted + R"("},{"note":"later"}])",
    };
    for (const auto& body : bodies) {
        SCOPED_TRACE(body);
        auto& screen = openRegister();
        serviceAnswers(body);
        fillForm("ROSE-1", "Gloria", Roses);
        app.tap("submitButton");
        ASSERT_NE(app.alert(), nullptr);
        EXPECT_EQ(app.alert()->title, res::ProblemTitleText);
        EXPECT_TRUE(support::matchesFormat(res::UnreadableReplyFormat, app.alert()->message))
            << app.alert()->message;
        EXPECT_FALSE(busy());
        // Presses the alert's button by its text.
        app.answer(res::DismissText);
        EXPECT_EQ(app.alert(), nullptr);
        EXPECT_EQ(screen.lastStatus(), "");
        EXPECT_EQ(entryText("keyEntry"), "ROSE-1");
        EXPECT_EQ(entryText("secondTextEntry"), "Gloria");
        app.tap("homeButton");
    }
    EXPECT_TRUE(stored().empty());
}

// What went wrong is the query's to tell; the screen shows it in the request-error alert with its
// busy indicator off, and keeps the form.
TEST_F(SubmitFlowTest, AFailedRequestShowsTheRequestErrorWithTheBusyIndicatorOffAndKeepsTheForm) {
    // Points the service at a loopback port from support::closedPort, so the request itself fails.
    // The fixture's destructor resets the address.
    const auto port = std::to_string(support::closedPort());
    remote::setServiceBaseAddressForTesting("http://127.0.0.1:" + port + "/");
    openRegister();
    fillForm("ROSE-1", "Gloria", Roses);
    app.tap("submitButton");
    ASSERT_NE(app.alert(), nullptr);
    const auto message = app.alert()->message;
    EXPECT_EQ(app.alert()->title, res::ProblemTitleText);
    EXPECT_TRUE(support::isRequestErrorMessage(message)) << message;
    EXPECT_FALSE(busy());
    app.answer(res::DismissText);
    EXPECT_EQ(entryText("keyEntry"), "ROSE-1");
    EXPECT_TRUE(stored().empty());
}

TEST_F(SubmitFlowTest, OpeningTheFormOverADamagedDatabaseIsOneAlertAndTheAppGoesOn) {
    openRegister();
    app.tap("homeButton");
    // Overwrites the database file with 4096 'x' bytes and keeps its old bytes for
    // restoreDatabase.
    const auto original = damageDatabase();
    app.tap("registerButton");
    ASSERT_NE(app.alert(), nullptr);
    EXPECT_EQ(app.alert()->title, res::ProblemTitleText);
    const auto message = app.alert()->message;
    EXPECT_TRUE(support::matchesFormat(res::DatabaseErrorFormat, message)) << message;
    // The error message must not contain the database folder's path.
    EXPECT_EQ(message.find(support::databaseFolder()), std::string::npos) << message;
    EXPECT_EQ(toolkit::AlertCenter::queued(), 1u);
    app.answer(res::DismissText);
    // The failed open presents no form. The new start screen from Home stays on top, above the
    // first form.
    EXPECT_EQ(app.modalDepth(), 2u);
    EXPECT_NO_THROW(app.top<screens::StartScreen>());

    restoreDatabase(original);
    app.tap("registerButton");
    // With the file restored, Register presents a form again.
    EXPECT_EQ(app.modalDepth(), 3u);
}

// Each case starts on a freshly presented start screen and reaches the page that holds the button.
// Two taps must add exactly one page.
TEST_F(SubmitFlowTest, TwoQuickTapsOnAnyButtonThatListsTheRegisterPresentOneScreen) {
    const struct {
        const char* name;
        std::function<void()> reach; // from the start screen to the page of the button
        const char* button;
    } cases[] = {
        {"register", [] {}, "registerButton"},
        {"care advice", [] {}, "actionButton"},
        {"shopping", [] {}, "shopButton"},
        {"a plant's way back to the register",
         [&] {
             // The plant's row opens its detail page, which holds openButton.
             openRegister();
             app.selectRow("recordList", 0);
         },
         "openButton"},
    };
    seed(plant("ROSE-1", "Gloria", std::string(Roses)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        (void)app.window().modalStack().present(std::make_unique<screens::StartScreen>());
        app.runUntilIdle();
        c.reach();
        // Another program wrote the file: the register is read anew, off the UI thread, and
        // both taps come before it is.
        {
            // A separate connection appends 'x' to extraText4 in every row, using coalesce so NULL
            // starts from ''. The block closes that connection before the taps.
            SQLite::Database other(databasePath().string(), SQLite::OPEN_READWRITE);
            other.exec("UPDATE StoredRecord SET extraText4 = coalesce(extraText4, '') || 'x'");
        }
        const auto depth = app.modalDepth();
        auto& button = app.find<toolkit::Button>(c.button);
        ASSERT_TRUE(button.tap());
        ASSERT_TRUE(button.tap());
        app.runUntilIdle();
        EXPECT_EQ(app.modalDepth(), depth + 1);
    }
}

// longTag repeats "a&" KeyTextLimit / 2 times, and each '&' is escaped as %26 in longTagEscaped.
TEST_F(SubmitFlowTest, OddValuesReachTheServiceEscapedAndComeBackFromTheStoreUnchanged) {
    // A tag and a nickname as long as the fields take; what is typed past them is dropped.
    std::string longTag, longTagEscaped;
    for (std::size_t i = 0; i < res::KeyTextLimit / 2; ++i) {
        longTag += "a&";
        longTagEscaped += "a%26";
    }
    const std::string longNickname(res::SecondTextLimit, 'n');
    const std::string reserved = R"(:/?#[]@!$&'()*+,;=% {}|\^`"<>)";
    const std::string reservedEscaped = "%3A%2F%3F%23%5B%5D%40%21%24%26%27%28%29%2A%2B%2C%3B%3D%25%"
                                        "20%7B%7D%7C%5C%5E%60%22%3C%3E";
    struct Case {
        const char* what;
        std::string key, keyEscaped, nickname, nicknameEscaped;
        // typedPast is appended to both texts when typing. The fields drop it, so the entries
        // equal key and nickname.
        std::string typedPast; // typed after each text, past the field's limit
    } cases[] = {
        {"as long as the fields take, 10,000 characters typed", longTag, longTagEscaped,
         longNickname, longNickname, std::string(10000, 'x')},
        {"non-ASCII", "Rosé 🌹", "Ros%C3%A9%20%F0%9F%8C%B9", "Ölbaum 橄榄",
         "%C3%96lbaum%20%E6%A9%84%E6%A6%84", ""},
        {"reserved characters", reserved, reservedEscaped, reserved + "x", reservedEscaped + "x",
         ""},
        {"blanks only", "   ", "%20%20%20", " ", "%20", ""},
    };
    openRegister();
    std::vector<std::string> expectedKeys;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the recorded requests, so each case sees exactly its own two.
        server.clear();
        fillForm(c.key + c.typedPast, c.nickname + c.typedPast, Lilies);

        // Not stored until the service confirms it.
        serviceAnswers(statusReply({"rejected"}));
        app.tap("submitButton");
        app.dismissAlert(res::SubmitRejectedText);
        EXPECT_EQ(stored().size(), expectedKeys.size());
        EXPECT_EQ(entryText("keyEntry"), c.key);
        EXPECT_EQ(entryText("secondTextEntry"), c.nickname);

        serviceAnswers(acceptedReply());
        app.tap("submitButton");
        app.dismissAlert(res::SubmitAcceptedText);
        const auto targets = server.targets();
        ASSERT_EQ(targets.size(), 2u);
        EXPECT_EQ(targets[0], requestFor(c.keyEscaped, Lilies, c.nicknameEscaped));
        EXPECT_EQ(targets[1], targets[0]);

        const auto records = stored();
        ASSERT_EQ(records.size(), expectedKeys.size() + 1);
        EXPECT_EQ(records.back().keyText, c.key);
        EXPECT_EQ(records.back().secondText, c.nickname);
        EXPECT_EQ(records.back().choiceText, Lilies);
        expectedKeys.push_back(c.key);
    }
    EXPECT_EQ(listedKeys(), expectedKeys);
}

TEST_F(SubmitFlowTest, SelectingARowOpensThatPlantAndAnEmptiedSelectionOpensNothing) {
    seed(plant("ROSE-1", "Gloria", std::string(Roses)));
    const auto lily = seed(plant("LILY-2", "Stargazer", std::string(Lilies)));
    auto& screen = openRegister();
    // seed returns the stored record, so its id can be compared with the detail page's record.
    app.selectRow("recordList", 1);
    ASSERT_EQ(app.modalDepth(), 2u);
    EXPECT_EQ(app.top<screens::RecordDetailScreen>().shownRecord().id, lily.id);
    EXPECT_EQ(app.alert(), nullptr);

    // A submission still out when a row is chosen reloads the list when it is confirmed: the
    // selection it drops must not open another screen.
    app.tap("openButton");
    auto& form = app.top<SubmitRecordScreen>();
    EXPECT_NE(&form, &screen);
    auto reply = support::ScriptedReply::json(acceptedReply());
    reply.gate = std::make_shared<support::Gate>();
    server.on("", reply);
    fillForm("IRIS-3", "Blue flag", res::ChoiceItemTexts[11]);
    // The form is now the third page. The registration is gated, and row 0 is selected while it is
    // out.
    ASSERT_TRUE(app.find<toolkit::Button>("submitButton").tap());
    ASSERT_TRUE(app.find<toolkit::RowList>("recordList").selectRow(0));
    app.runUntilInFlight(1);
    EXPECT_EQ(app.modalDepth(), 4u) << "the plant opens while the registration is out";

    reply.gate->open();
    app.runUntilIdle();
    app.dismissAlert(res::SubmitAcceptedText);
    // After the accepted reply reloads the list to three items, the list's selection is cleared to
    // -1, and no further page is presented.
    EXPECT_EQ(app.modalDepth(), 4u);
    EXPECT_EQ(app.top<screens::RecordDetailScreen>().shownRecord().keyText, "ROSE-1");
    // findByName returns a pointer, cast here to the row list of the form, not of the detail page
    // on top.
    const auto& list = *dynamic_cast<toolkit::RowList*>(form.findByName("recordList"));
    EXPECT_EQ(list.items().size(), 3u);
    EXPECT_EQ(list.selectedIndex(), -1);
    EXPECT_EQ(app.alert(), nullptr);
}

TEST_F(SubmitFlowTest, ALongRegisterListsEveryPlantAndMakesRowsOnlyForThoseShown) {
    const int many = 5'000;
    seed(plant("ROSE-1", "Gloria", std::string(Roses)));
    // appendPlants adds many - 1 rows after ROSE-1, so the register holds 5,000 plants.
    support::appendPlants(databasePath(), many - 1);
    openRegister();
    const auto& list = app.find<toolkit::RowList>("recordList");
    EXPECT_EQ(list.items().size(), static_cast<std::size_t>(many));
    // All items are listed, but rows are made for at most twice the default number of visible
    // rows.
    EXPECT_LE(list.rows().size(), 2u * toolkit::RowList::DefaultSeenRows);

    // Scrolled to the end, as a page asks: the last plant's row shows it, and choosing it opens it.
    app.showRows("recordList", many - 8, 8);
    EXPECT_LE(list.rows().size(), 2u * 8) << "rows above are dropped or reused";
    const auto& last = app.row("recordList", many - 1);
    EXPECT_EQ(last.item().property("keyText"), support::fillTag(many));
    // Row 0 is out of sight, so the driver finds no row for it and throws std::logic_error.
    EXPECT_THROW(app.row("recordList", 0), std::logic_error) << "scrolled out of sight";
    app.selectRow("recordList", many - 1);
    ASSERT_EQ(app.modalDepth(), 2u);
    EXPECT_EQ(app.top<screens::RecordDetailScreen>().shownRecord().keyText, support::fillTag(many));
}

} // namespace
