#pragma once
// Drives the real application, started through the real start-up chain, as a person would:
// find views on the top page by element name, tap, type, choose, answer alerts, send the
// life-cycle, and run the UI loop until nothing but the person is awaited.
#include <ios/UIKit.hpp>
#include <toolkit/Application.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace support {

// A fresh, owner-only temporary folder, removed when dropped.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

class AppDriver {
public:
    explicit AppDriver(ios::NSDictionary launchOptions = {});
    ~AppDriver();
    AppDriver(const AppDriver&) = delete;
    AppDriver& operator=(const AppDriver&) = delete;

    int exitStatus() const { return exitStatus_; }
    // The sandbox's data home (XDG_DATA_HOME) of this launch.
    const std::filesystem::path& dataHome() const { return sandbox_.path(); }

    ios::UIApplication& application() const;
    toolkit::Window& window() const;
    toolkit::Page& topPage() const;
    // Pages presented over the root page.
    std::size_t modalDepth() const;
    template <class P> P& top() const {
        auto* page = dynamic_cast<P*>(&topPage());
        if (!page) {
            throw std::logic_error("the top page is not of the expected kind");
        }
        return *page;
    }

    // A view of the top page, by element name; throws when missing or of another kind.
    template <class V> V& find(std::string_view name) const {
        auto* typed = dynamic_cast<V*>(&findView(name));
        if (!typed) {
            throw std::logic_error("view '" + std::string(name) + "' is of another kind");
        }
        return *typed;
    }
    toolkit::View& findView(std::string_view name) const;

    // Person's actions; each runs the loop until idle afterwards. They throw when the view is
    // missing or does not take the action (disabled, out of range).
    void tap(std::string_view button);
    void type(std::string_view entry, std::string text);
    void choose(std::string_view picker, int index);
    void chooseText(std::string_view picker, std::string_view itemText);
    void selectRow(std::string_view list, int row);
    // Shows `count` rows of the list from item `top` on, as a page scrolled there asks; the list
    // then has row views for them and a screenful around.
    void showRows(std::string_view list, int top, int count);
    // The row view that shows item `index` of the list; throws when none is made for it.
    const toolkit::RowView& row(std::string_view list, int index) const;

    // The alert on screen, or null; answer it by a button's text.
    const toolkit::AlertRequest* alert() const;
    void answer(std::string_view buttonText);
    // Answers the alert expected on screen; throws unless its message is `message`.
    void dismissAlert(std::string_view message);
    // The same while `held` requests are still held: the loop runs only until no more than
    // those are in flight.
    void dismissAlertWhileHeld(std::string_view message, int held = 1);

    void background();
    void foreground();

    // Runs the loop until only the person is awaited; throws when `limit` passes first.
    void runUntilIdle(std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Runs the loop until no more than `count` requests are in flight and what the ended ones
    // brought has been handled; throws when `limit` passes first.
    void runUntilInFlight(int count, std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Runs the loop until `done` holds; throws when `limit` passes first.
    void runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(20));

private:
    // Answers the one-button alert on screen, without running the loop; throws unless its
    // message is `message`.
    void answerOneButtonAlert(std::string_view message);

    TempFolder sandbox_;
    int exitStatus_ = -1;
};

} // namespace support
