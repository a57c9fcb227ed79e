// Touches on a page of every control: what a person does becomes their action, what a page may
// not do is dropped and the application goes on. Random messages are the page-message fuzz
// target's (tests/fuzz/PageMessageFuzz.cpp); the cases here each name their fault.
#include "DeviceScreenFixtures.hpp"

namespace display_tests {
namespace {

TEST_F(BoardTest, ThePageShowsEachControlWithItsState) {
    EXPECT_EQ((*findNamed(state["page"], "lockedButton"))["enabled"], false);
    EXPECT_EQ((*findNamed(state["page"], "lockedEntry"))["enabled"], false);
    const json& picker = *findNamed(state["page"], "picker");
    EXPECT_EQ(picker["kind"], "picker");
    EXPECT_EQ(picker["selected"], -1);
    EXPECT_EQ(picker["items"], json({"Rosaceae", "Poaceae", "Lamiaceae"}));
    const json& list = *findNamed(state["page"], "list");
    ASSERT_EQ(list["children"].size(), 2u);
    EXPECT_EQ(list["children"][1]["kind"], "row");
    EXPECT_EQ(list["children"][1]["children"][0]["kind"], "label");
    EXPECT_EQ(list["children"][1]["children"][0]["text"], "mint-02");
}

TEST_F(BoardTest, TouchesBecomeThePersonsActions) {
    page.send(touch("tap", "button"));
    page.send(touch("text", "entry", {{"text", "rose & fern"}}));
    page.send(touch("choose", "picker", {{"index", 2}}));
    page.send(touch("select", "list", {{"index", 1}}));
    const json after = page.stateWhere([](const json& s) {
        const json* list = findNamed(s["page"], "list");
        return list && (*list)["selected"] == 1;
    });
    EXPECT_EQ(board->taps, std::vector<std::string>{"button"});
    EXPECT_EQ(board->entry->text(), "rose & fern");
    EXPECT_TRUE(board->entry->isFocused()) << "typing goes into the focused field";
    EXPECT_EQ(board->picker->selectedIndex(), 2);
    EXPECT_EQ(board->rows, std::vector<int>{1});
    EXPECT_EQ((*findNamed(after["page"], "entry"))["text"], "rose & fern");
    EXPECT_EQ((*findNamed(after["page"], "picker"))["selected"], 2);

    page.send(touch("unfocus", "entry"));
    page.statesBeforePong();
    EXPECT_FALSE(board->entry->isFocused());
}

TEST_F(BoardTest, BadMessagesAreDroppedAndTheApplicationGoesOn) {
    const auto startButton = idOf(startScreen, "registerButton");
    const auto label = id("label");
    const struct {
        std::string why;
        std::string message;
    } cases[] = {
        {"not JSON", "tap registerButton"},
        {"cut off", R"({"type":"tap","view":)"},
        {"an array", "[]"},
        {"a number", "42"},
        {"no kind", "{}"},
        {"kind not a text", R"({"type":5})"},
        {"unknown kind", R"({"type":"shake"})"},
        {"sequence not a number", touch("tap", "button", {{"seq", "1"}}).dump()},
        {"negative sequence", touch("tap", "button", {{"seq", -1}}).dump()},
        {"no view", R"({"type":"tap"})"},
        {"view id as text", json{{"type", "tap"}, {"view", std::to_string(id("button"))}}.dump()},
        {"view id as fraction",
         json{{"type", "tap"}, {"view", static_cast<double>(id("button")) + 0.5}}.dump()},
        {"negative view id", R"({"type":"tap","view":-1})"},
        {"huge view id", R"({"type":"tap","view":18446744073709551615})"},
        {"unknown view", R"({"type":"tap","view":999999999})"},
        {"view under the top page", json{{"type", "tap"}, {"view", startButton}}.dump()},
        {"tap on a label", json{{"type", "tap"}, {"view", label}}.dump()},
        {"tap on a disabled button", touch("tap", "lockedButton").dump()},
        {"text into a disabled entry", touch("text", "lockedEntry", {{"text", "x"}}).dump()},
        {"focus on a disabled entry", touch("focus", "lockedEntry").dump()},
        {"text that is no text", touch("text", "entry", {{"text", 7}}).dump()},
        {"text into a button", touch("text", "button", {{"text", "x"}}).dump()},
        {"choice past the end", touch("choose", "picker", {{"index", 3}}).dump()},
        {"negative choice", touch("choose", "picker", {{"index", -1}}).dump()},
        {"choice beyond int", touch("choose", "picker", {{"index", 4294967296}}).dump()},
        {"choice as text", touch("choose", "picker", {{"index", "1"}}).dump()},
        {"choice without index", touch("choose", "picker").dump()},
        {"choice on a disabled picker", touch("choose", "lockedPicker", {{"index", 0}}).dump()},
        {"choice on a list", touch("choose", "list", {{"index", 0}}).dump()},
        {"row past the end", touch("select", "list", {{"index", 2}}).dump()},
        {"rows of a button", touch("rows", "button", {{"top", 0}, {"count", 5}}).dump()},
        {"rows above the first", touch("rows", "list", {{"top", -1}, {"count", 5}}).dump()},
        {"more rows than a page shows",
         touch("rows", "list", {{"top", 0}, {"count", toolkit::RowList::MaxSeenRows + 1}}).dump()},
        {"rows without a count", touch("rows", "list", {{"top", 3}}).dump()},
        {"answer with no alert", R"({"type":"answer","alert":1,"index":0})"},
        {"visibility not a flag", R"({"type":"visibility","visible":"no"})"},
        {"deeply nested", std::string(2000, '[') + std::string(2000, ']')},
        // Numbers past what an id or an index can be, and values of the wrong kind.
        {"choice past any integer", touch("choose", "picker", {{"index", 1e300}}).dump()},
        {"row past a double's exact integers",
         touch("select", "list", {{"index", 9007199254740993ULL}}).dump()},
        {"view as null", R"({"type":"tap","view":null})"},
        {"text as a group", touch("text", "entry", {{"text", json::object()}}).dump()},
        {"sequence as a list", touch("tap", "lockedButton", {{"seq", json::array()}}).dump()},
    };
    for (const auto& c : cases) {
        page.send(c.message);
        EXPECT_TRUE(page.statesBeforePong().empty()) << c.why << ": nothing may change";
    }
    EXPECT_TRUE(board->taps.empty());
    EXPECT_TRUE(board->rows.empty());
    EXPECT_EQ(board->entry->text(), "");
    EXPECT_FALSE(board->entry->isFocused());
    EXPECT_EQ(board->picker->selectedIndex(), -1);
    EXPECT_EQ(app.modalDepth(), 1u);
    EXPECT_EQ(toolkit::AlertCenter::current(), nullptr);

    // The same page goes on with good touches.
    page.send(touch("tap", "button"));
    page.statesBeforePong();
    EXPECT_EQ(board->taps, std::vector<std::string>{"button"});
}

TEST_F(BoardTest, AnEscapedLoneSurrogateArrivesAsAReplacementCharacter) {
    // A page of an older script, or another client, may send half a surrogate pair as an escape;
    // the text arrives with U+FFFD in its place instead of being dropped.
    const struct {
        std::string escaped;
        std::string text;
    } cases[] = {
        {R"(a\ud800b)", "a\uFFFDb"},
        {R"(\udc00)", "\uFFFD"},
        {R"(end\uD800)", "end\uFFFD"},
        {R"(\ud800\ud800)", "\uFFFD\uFFFD"},
        {R"(\udc00\ud800 x)", "\uFFFD\uFFFD x"},
        {R"(\ud83c\udf39 rose)", "\U0001F339 rose"},
        {R"(\\ud800)", "\\ud800"},
    };
    const auto entry = std::to_string(id("entry"));
    for (const auto& c : cases) {
        page.send(R"({"type":"text","view":)" + entry + R"(,"text":")" + c.escaped + R"("})");
        page.statesBeforePong();
        EXPECT_EQ(board->entry->text(), c.text) << c.escaped;
    }
}

TEST_F(BoardTest, NothingUnderAnOpenAlertCanBeTouched) {
    std::vector<std::size_t> answers;
    toolkit::AlertCenter::show("Problem", "Choose a family.", {{"OK"}},
                               [&](std::size_t index) { answers.push_back(index); });
    const json shown = page.stateWhere([](const json& s) { return !s["alert"].is_null(); });
    page.send(touch("tap", "button"));
    page.send(json{{"type", "answer"}, {"alert", shown["alert"]["id"]}, {"index", 1}});
    EXPECT_TRUE(page.statesBeforePong().empty());
    EXPECT_TRUE(board->taps.empty());
    EXPECT_TRUE(answers.empty());
    // What a page shows of a list is no touch: a page that joins or grows under the alert draws
    // its rows.
    page.send(touch("rows", "list", {{"top", 1}, {"count", 3}}));
    page.statesBeforePong();
    EXPECT_EQ(board->list->topRow(), 1);

    page.send(json{{"type", "answer"}, {"alert", shown["alert"]["id"]}, {"index", 0}});
    page.stateWhere([](const json& s) { return s["alert"].is_null(); });
    EXPECT_EQ(answers, std::vector<std::size_t>{0});
}

TEST_F(BoardTest, AMessageThatChangesNothingIsAcknowledged) {
    // The page keeps the person's typing until the application has handled it; a message that
    // changed nothing must still be confirmed, or the field would stop following the state.
    page.send(touch("tap", "lockedButton", {{"seq", 41}}));
    auto reply = page.receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["type"], "ack");
    EXPECT_EQ((*reply)["ack"], 41);

    page.send(touch("text", "entry", {{"text", "fern"}, {"seq", 42}}));
    const json next = *page.receive();
    EXPECT_EQ(next["type"], "change");
    EXPECT_EQ(next["ack"], 42);
    // A message that changed nothing, handled before the changes of the one before it went out,
    // is confirmed by those changes: an early confirmation would let the page draw the old text.
    page.send(touch("text", "entry", {{"text", "fir"}, {"seq", 43}}));
    page.send(touch("tap", "lockedButton", {{"seq", 44}}));
    const json after = *page.receive();
    EXPECT_EQ(after["type"], "change");
    EXPECT_GE(after["ack"], 43);
}

} // namespace
} // namespace display_tests
