// What goes out to pages: each change costs what changed, requests that came together are
// answered once, a page far behind gets a snapshot, slow pages stay within their budget.
#include "DeviceScreenFixtures.hpp"

namespace display_tests {
namespace {
using support::BurstPage;

// The board, its changes followed as they go out.
class PageChangesTest : public BoardTest {};

std::vector<Plant> plants(int count, const std::string& prefix = "tag-") {
    std::vector<Plant> list;
    list.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        list.push_back({prefix + std::to_string(i)});
    }
    return list;
}

// The text of each row the page draws of the list, by its index.
std::map<int, std::string> drawnRows(const json& state) {
    std::map<int, std::string> rows;
    for (const auto& row : (*findNamed(state["page"], "list"))["children"]) {
        rows[row["index"].get<int>()] = row["children"][0]["text"].get<std::string>();
    }
    return rows;
}

TEST_F(PageChangesTest, EachChangeCostsWhatChangedHoweverLongTheListAndThePicker) {
    const int many = 100'000;
    board->list->setItems(toolkit::itemsOf(plants(many)));
    for (const auto& plant : plants(many)) {
        board->picker->addItem(plant.tag);
    }
    app.runUntilIdle();
    const json filled = page.nextState();
    const json& list = *findNamed(filled["page"], "list");
    EXPECT_EQ(list["count"], many);
    EXPECT_EQ(list["children"].size(), 2u * toolkit::RowList::DefaultSeenRows)
        << "rows are made around the ones shown only";
    // A picker of so many items is drawn as a list: its count and the items around those shown.
    const json& picker = *findNamed(filled["page"], "picker");
    EXPECT_EQ(picker["asList"], true);
    EXPECT_EQ(picker["count"], many + 3);
    EXPECT_EQ(picker["shown"].size(), 2u * toolkit::Picker::DefaultSeenItems);
    EXPECT_LT(page.changeTexts().back().size(), 20'000u) << "not every item";

    const struct {
        std::string why;
        json touch;
        std::string field; // what the one changed view tells
    } cases[] = {
        {"a keystroke", touch("text", "entry", {{"text", "r"}}), "text"},
        {"another", touch("text", "entry", {{"text", "ro"}}), "text"},
        {"a choice", touch("choose", "picker", {{"index", many}}), "selected"},
        {"a row", touch("select", "list", {{"index", many - 1}}), "selected"},
    };
    for (const auto& c : cases) {
        page.send(c.touch);
        page.nextState();
        ASSERT_FALSE(page.changeTexts().empty());
        const auto& text = page.changeTexts().back();
        EXPECT_LT(text.size(), 200u) << c.why << ": " << text;
        const json views = json::parse(text)["views"];
        ASSERT_EQ(views.size(), 1u) << c.why << ": " << text;
        EXPECT_EQ(views[0]["id"], c.touch["view"]);
        EXPECT_TRUE(views[0].contains(c.field)) << c.why << ": " << text;
    }
    EXPECT_EQ(board->rows, std::vector<int>{many - 1});

    // Scrolling a row on moves one row view to the row that came into sight.
    page.send(touch("rows", "list", {{"top", 50'000}, {"count", 10}}));
    auto rows = drawnRows(page.nextState());
    ASSERT_EQ(rows.size(), 30u);
    EXPECT_EQ(rows.begin()->first, 49'990);
    EXPECT_EQ(rows[50'000], "tag-50000");
    page.send(touch("rows", "list", {{"top", 50'001}, {"count", 10}}));
    rows = drawnRows(page.nextState());
    EXPECT_EQ(rows.begin()->first, 49'991);
    EXPECT_EQ(rows.rbegin()->first, 50'020);
    EXPECT_EQ(rows[50'020], "tag-50020");
    EXPECT_LT(page.changeTexts().back().size(), 300u) << page.changeTexts().back();

    // The open picker scrolls as the list does, and typing finds the next item that starts so.
    const auto shownPicker = [&](const json& touch) {
        page.send(touch);
        return *findNamed(page.nextState()["page"], "picker");
    };
    json shown = shownPicker(touch("rows", "picker", {{"top", 70'000}, {"count", 10}}));
    EXPECT_EQ(shown["shownFrom"], 69'990);
    EXPECT_EQ(shown["shown"].size(), 30u);
    EXPECT_EQ(shown["shown"][10], "tag-69997") << "three fixed items come first";
    shown = shownPicker(touch("seek", "picker", {{"text", "TAG-9999"}, {"from", 0}}));
    EXPECT_EQ(shown["sought"], 10'002);
    EXPECT_EQ(shown["top"], 10'002);
    shown = shownPicker(touch("seek", "picker", {{"text", "tag-9999"}, {"from", 10'003}}));
    EXPECT_EQ(shown["sought"], 99'993) << "the next one from there";
    shown = shownPicker(touch("seek", "picker", {{"text", "no such"}, {"from", 5}}));
    EXPECT_EQ(shown["sought"], -1);
    EXPECT_LT(page.changeTexts().back().size(), 1'000u) << page.changeTexts().back();
}

// Texts of a picker that count the searches asked of them.
class CountedTags final : public toolkit::TextSource {
public:
    std::size_t count() const override { return 10'000; }
    core::Text itemAt(std::size_t index) const override { return "tag-" + std::to_string(index); }
    std::optional<std::size_t> seek(std::string_view prefix, std::size_t from,
                                    std::size_t end) const override {
        ++searches;
        return TextSource::seek(prefix, from, end);
    }
    mutable std::atomic<int> searches = 0;
};

TEST_F(PageChangesTest, OnlyTheNewestOfRequestsThatCameTogetherIsAnswered) {
    auto tags = std::make_shared<CountedTags>();
    board->picker->setItemSource(tags);
    app.runUntilIdle();
    BurstPage burst;
    burst.open(screen.port(), withToken("/socket"), host(), origin());
    const auto picker = id("picker");
    const auto list = id("list");

    // Fifty keys typed, and the list scrolled ten times, faster than they are answered.
    std::vector<json> sent;
    std::uint64_t seq = 0;
    for (int i = 1; i <= 50; ++i) {
        sent.push_back({{"type", "seek"},
                        {"view", picker},
                        {"text", "tag-" + std::to_string(i * 7)},
                        {"from", 0},
                        {"seq", ++seq}});
        if (i % 5 == 0) {
            sent.push_back(
                {{"type", "rows"}, {"view", list}, {"top", i % 2}, {"count", 1}, {"seq", ++seq}});
        }
    }
    burst.sendAll(sent);
    // Every request is confirmed, those passed over too.
    burst.nextMessages([&](const json& m) { return m.value("ack", std::uint64_t{0}) == seq; });
    EXPECT_EQ(tags->searches.load(), 1) << "only the newest search";
    EXPECT_EQ(board->picker->soughtItem(), 350);
    EXPECT_EQ(board->list->topRow(), 0) << "the newest rows asked";

    // A request alone is answered at once.
    const json alone = {
        {"type", "seek"}, {"view", picker}, {"text", "tag-9"}, {"from", 10}, {"seq", ++seq}};
    burst.sendAll(std::vector<json>{alone});
    burst.nextMessages([&](const json& m) { return m.value("ack", std::uint64_t{0}) == seq; });
    EXPECT_EQ(tags->searches.load(), 2);
    EXPECT_EQ(board->picker->soughtItem(), 90) << "the next from there";
}

// Texts whose searches answer only when the test lets them, as a source that seeks off the UI
// thread does when its worker is slow.
class HeldSearchTags final : public toolkit::TextSource {
public:
    std::size_t count() const override { return 1'000; }
    core::Text itemAt(std::size_t index) const override { return "tag-" + std::to_string(index); }
    bool seekLater(std::string_view prefix, std::size_t from,
                   std::function<void(std::optional<std::size_t>)> answer) const override {
        held.push_back([this, prefix = std::string(prefix), from, answer = std::move(answer)] {
            answer(TextSource::seek(prefix, from, count()));
        });
        return true;
    }
    mutable std::vector<std::function<void()>> held;
};

TEST_F(PageChangesTest, ASearchAnsweredAfterItWasConfirmedReachesThePageByItsNumber) {
    auto tags = std::make_shared<HeldSearchTags>();
    board->picker->setItemSource(tags);
    app.runUntilIdle();
    page.nextState();
    const auto seek = [&](const std::string& text) {
        page.send(touch("seek", "picker", {{"text", text}, {"from", 0}}));
        return *findNamed(page.nextState()["page"], "picker");
    };
    const json first = seek("tag-4");
    const json second = seek("tag-42");
    const auto number = second["searches"].get<std::uint64_t>();
    EXPECT_EQ(number, first["searches"].get<std::uint64_t>() + 1);
    EXPECT_NE(second["soughtFor"], number) << "confirmed before it was answered";
    ASSERT_EQ(tags->held.size(), 2u);

    // The older search's answer is dropped; the newer one's comes in a change of its own.
    tags->held[0]();
    tags->held[1]();
    app.runUntilIdle();
    const json answered = *findNamed(page.nextState()["page"], "picker");
    EXPECT_EQ(answered["soughtFor"], number);
    EXPECT_EQ(answered["sought"], 42);
    tags->held.clear(); // each answer holds the source
}

TEST_F(PageChangesTest, APageDrawnFromChangesShowsWhatAPageJoiningNowIsShown) {
    // What the page drew from its first snapshot and every change since, against what a page
    // joining now is shown.
    const auto expectInStep = [&](const std::string& after) {
        app.runUntilIdle();
        page.statesBeforePong();
        PageClient joining;
        json fresh = connect(joining);
        json drawn = page.model();
        drawn["page"] = withDefaults(drawn["page"]);
        json joined = fresh;
        joined["page"] = withDefaults(joined["page"]);
        EXPECT_EQ(json::diff(joined, drawn), json::array()) << "after " << after;
        return fresh;
    };
    board->list->setItems(toolkit::itemsOf(plants(1'000)));
    page.send(touch("rows", "list", {{"top", 400}, {"count", 8}}));
    page.send(touch("text", "entry", {{"text", "rose"}}));
    page.send(touch("choose", "picker", {{"index", 1}}));
    page.send(touch("select", "list", {{"index", 402}}));
    expectInStep("touches");

    board->picker->clearItems();
    board->picker->addItem(std::string("Iridaceae"));
    board->lockedPicker->addItem(std::nullopt);
    board->label->setText("Registered");
    board->label->setTextColor(toolkit::Color{27, 94, 32});
    board->lockedButton->setEnabled(true);
    board->entry->unfocus();
    board->lockedEntry->setPlaceholder("Locked");
    // Other plants, fewer: the rows made show them, and move up to the end.
    board->list->setItems(toolkit::itemsOf(plants(405, "new-")));
    const json fewer = expectInStep("changes of the application");
    EXPECT_EQ(drawnRows(fewer).rbegin()->second, "new-404");
    EXPECT_EQ((*findNamed(fewer["page"], "picker"))["items"], json({"Iridaceae"}));

    board->label->setTextStyle({toolkit::TextSize::Large, true});
    board->list->showRows(10, 12);
    toolkit::AlertCenter::show("Done", "The plant is registered.", {{"OK"}}, [](std::size_t) {});
    const json last = expectInStep("an alert and rows scrolled by the application");
    EXPECT_EQ(drawnRows(last).begin()->first, 0);
    EXPECT_EQ(last["alert"]["message"], "The plant is registered.");
}

TEST_F(PageChangesTest, APageFarBehindGetsOneSnapshotInsteadOfTheBacklog) {
    PageClient slow;
    slow.shrinkReceiveBuffer();
    connect(slow);
    // Far more than the socket buffers hold: the changes for the page that does not read pile up.
    constexpr int Turns = 600;
    const std::string filler(std::size_t{32} * 1024, 'x');
    for (int turn = 0; turn < Turns; ++turn) {
        board->label->setText(std::to_string(turn) + filler);
        app.runUntilIdle();
    }
    board->label->setText("last");
    app.runUntilIdle();

    int changes = 0;
    int snapshots = 0;
    json drawn;
    for (;;) {
        auto message = slow.receive(2s);
        if (!message) {
            break;
        }
        changes += (*message)["type"] == "change" ? 1 : 0;
        snapshots += (*message)["type"] == "state" ? 1 : 0;
        slow.absorb(*message);
        drawn = slow.model();
        if ((*findNamed(drawn["page"], "label"))["text"] == "last") {
            break;
        }
    }
    EXPECT_EQ(snapshots, 1) << "the backlog was given up for one snapshot";
    EXPECT_LT(changes, Turns);
    PageClient joining;
    json fresh = connect(joining);
    fresh["page"] = withDefaults(fresh["page"]);
    drawn["page"] = withDefaults(drawn["page"]);
    EXPECT_EQ(json::diff(fresh, drawn), json::array()) << "it draws what a page joining now draws";
}

TEST_F(PageChangesTest, SlowPagesTogetherHoldNoMoreThanTheBudgetHoweverMany) {
    // A window of about half a megabyte, and a budget of four for every page together.
    constexpr std::size_t Budget = std::size_t{4} * 1024 * 1024;
    display::DeviceScreen tight({.address = "127.0.0.1", .port = 0, .queuedBytesLimit = Budget},
                                lifecycle());
    const auto tightHost = "127.0.0.1:" + std::to_string(tight.port());
    const std::string window(std::size_t{512} * 1024, 'e');
    board->lockedEntry->setText(window);
    app.runUntilIdle();
    // Pages on slow links that never read, joining one after another while large changes go out:
    // each falls behind at its own time.
    std::vector<std::unique_ptr<PageClient>> slow;
    std::size_t most = 0;
    const std::string filler(std::size_t{16} * 1024, 'x');
    for (int turn = 0; turn < 1200; ++turn) {
        if (turn % 100 == 0) {
            slow.push_back(std::make_unique<PageClient>());
            slow.back()->shrinkReceiveBuffer();
            ASSERT_EQ(slow.back()->open(tight.port(), "/socket?token=" + tight.token(), tightHost,
                                        "http://" + tightHost),
                      101);
        }
        board->label->setText(std::to_string(turn) + filler);
        app.runUntilIdle();
        most = std::max(most, tight.queuedBytes());
    }
    EXPECT_LE(most, Budget + std::size_t{1024} * 1024)
        << "twelve slow pages held " << most << " bytes";
    EXPECT_LT(tight.connectedPages(), slow.size()) << "the pages furthest behind were closed";

    // A page that connects again draws the window as it is now.
    board->label->setText("last");
    app.runUntilIdle();
    PageClient again;
    ASSERT_EQ(again.open(tight.port(), "/socket?token=" + tight.token(), tightHost,
                         "http://" + tightHost),
              101);
    const json drawn = again.nextState();
    EXPECT_EQ((*findNamed(drawn["page"], "label"))["text"], "last");
    EXPECT_EQ((*findNamed(drawn["page"], "lockedEntry"))["text"], window);
}

TEST_F(PageChangesTest, TextsGoOutAsValidJsonWhateverTheyHold) {
    const std::string replacement = "\xEF\xBF\xBD";
    const struct {
        std::string why;
        std::string text;
        std::string drawn;
    } cases[] = {
        {"quotes and backslashes", R"(say "hi" \ bye)", R"(say "hi" \ bye)"},
        {"line breaks and tabs", "one\ntwo\r\tthree", "one\ntwo\r\tthree"},
        {"other control characters", std::string("a\x01\x1f\x7f", 4) + std::string(1, '\0'),
         std::string("a\x01\x1f\x7f", 4) + std::string(1, '\0')},
        {"letters beyond ASCII", "Rosa \xC3\xA9glantine \xE2\x80\xA8 \xF0\x9F\x8C\xB9",
         "Rosa \xC3\xA9glantine \xE2\x80\xA8 \xF0\x9F\x8C\xB9"},
        {"a stray byte",
         "a\xFF"
         "b",
         "a" + replacement + "b"},
        {"a cut-off letter", "a\xE2\x82", "a" + replacement + replacement},
        {"a surrogate half", "\xED\xA0\x80", replacement + replacement + replacement},
        {"an overlong slash", "\xC0\xAF", replacement + replacement},
        {"beyond the last letter", "\xF4\x90\x80\x80",
         replacement + replacement + replacement + replacement},
    };
    for (const auto& c : cases) {
        board->label->setText(c.text);
        app.runUntilIdle();
        const json state = page.nextState(); // parsing fails on anything but valid JSON
        EXPECT_EQ((*findNamed(state["page"], "label"))["text"], c.drawn) << c.why;
        PageClient joining;
        EXPECT_EQ((*findNamed(connect(joining)["page"], "label"))["text"], c.drawn) << c.why;
    }
}

} // namespace
} // namespace display_tests
