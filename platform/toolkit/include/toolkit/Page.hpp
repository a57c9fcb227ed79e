#pragma once
#include "toolkit/Alerts.hpp"
#include "toolkit/Views.hpp"

#include <initializer_list>
#include <map>
#include <optional>
#include <stdexcept>
#include <typeinfo>

namespace toolkit {

class ModalStack;
class Page;

// Handlers that markup may attach by name.
using MarkupHandler = std::function<void(View& sender, const Tap& args)>;
using MarkupHandlers = std::map<std::string, MarkupHandler, std::less<>>;

// Markup names a text of the application as "@Name"; the application gives its texts by name in
// the device's language (none for a name it has no text of).
using NamedTexts = std::function<std::optional<std::string>(std::string_view name)>;
void setNamedTexts(NamedTexts texts);
// The application's text of that name in the language shown; none without one.
std::optional<std::string> namedText(std::string_view name);

// Builds a view tree from markup: element kinds, names, texts, layout and tap handlers.
// Throws std::runtime_error on anything it does not know.
std::unique_ptr<View> loadViewTree(std::string_view markup, Page& page,
                                   const MarkupHandlers& handlers);

class Page : public View {
public:
    Page();
    ~Page() override;

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    View* content() const { return content_.get(); }
    void setContent(std::unique_ptr<View> content);
    std::vector<View*> children() const override;

    // The modal stack of the window that shows this page.
    ModalStack& modalStack();

    // A page under another keeps nothing that only its drawing needs (the row views of its
    // lists), and of its lists' and pickers' sources what they keep while covered; shown again,
    // it makes them anew.
    void setCovered(bool covered);
    // What its lists and pickers show was read from sources whose data has since come in: they
    // read the items they show again.
    void rereadShownItems();

    core::Wait<void> showAlert(std::string_view title, std::string_view message,
                               std::string_view dismiss) {
        return alert(title, message, dismiss);
    }
    core::Wait<bool> showAlert(std::string_view title, std::string_view message,
                               std::string_view accept, std::string_view cancel) {
        return confirm(title, message, accept, cancel);
    }
    core::Wait<bool> showDestroyAlert(std::string_view title, std::string_view message,
                                      std::string_view accept, std::string_view cancel) {
        return confirmDestroy(title, message, accept, cancel);
    }

protected:
    // Loads the page's markup: its root attributes set the page, its one child is the content.
    void loadMarkup(std::string_view markup, const MarkupHandlers& handlers = {});

    // A method of the page as a markup handler (plain handler or flow).
    template <class P, class Method> MarkupHandler handler(P* page, Method method) {
        return [page, method](View& sender, const Tap& args) { (page->*method)(sender, args); };
    }

    // The named child, looked up once after loading; fails loudly when the markup lacks it.
    template <class V> V& child(std::string_view name) {
        View* found = content_ ? content_->findByName(name) : nullptr;
        if (!found) {
            throw std::logic_error("the page has no view named '" + std::string(name) + "'");
        }
        auto* typed = dynamic_cast<V*>(found);
        if (!typed) {
            throw std::logic_error("the view named '" + std::string(name) + "' is a " +
                                   std::string(kindName(found->kind())));
        }
        return *typed;
    }

private:
    std::string title_;
    std::unique_ptr<View> content_;
};

// The modal stack of the window. Pages are presented on top and never dismissed; only the
// application starting again takes them all away.
class ModalStack {
public:
    // Puts the page on top at once; the wait completes once it is shown.
    core::Wait<void> present(std::unique_ptr<Page> page);
    const std::vector<std::unique_ptr<Page>>& pages() const { return stack_; }

private:
    friend class Window;
    std::vector<std::unique_ptr<Page>> stack_;
};

} // namespace toolkit
