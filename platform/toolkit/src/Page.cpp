/*
 * Page.cpp holds a page's one content view and passes covering and rereading down to the views
 * that show items. setContent adopts the new content and refreshes its bindings, and loadMarkup
 * builds that content from markup through loadViewTree. ModalStack::present pushes a page onto the
 * key window's modal stack after marking the page beneath it as covered. setCovered and
 * rereadShownItems reach each RowList and Picker of the tree.
 */
#include "toolkit/Application.hpp"
#include "toolkit/Picker.hpp"
#include "toolkit/RowList.hpp"

namespace toolkit {

Page::Page() : View(ViewKind::Page) {}
Page::~Page() = default;

void Page::setTitle(std::string title) {
    if (title != title_) {
        title_ = std::move(title);
        changed(Change::Look);
    }
}

void Page::setContent(std::unique_ptr<View> content) {
    // Replacing the content destroys the view tree that was there before.
    content_ = std::move(content);
    if (content_) {
        adopt(*content_);
        content_->refreshBindings();
    }
    changed(Change::Content);
}

std::vector<View*> Page::children() const {
    return content_ ? std::vector<View*>{content_.get()} : std::vector<View*>{};
}

ModalStack& Page::modalStack() {
    // Modal pages go on the key window's stack; with no key window this throws std::logic_error.
    auto* window = Window::key();
    if (!window) {
        throw std::logic_error("there is no window to present on");
    }
    return window->modalStack();
}

namespace {
// Calls `visit` with each list and picker of the tree, as its own kind. Lists hold no lists, so
// their rows are not walked.
template <class Visit> void forEachShowingItems(View& root, Visit visit) {
    root.walk([&](View& view) {
        // A RowList returns Over, so its rows are not walked; a Picker returns Into.
        if (view.kind() == ViewKind::RowList) {
            visit(static_cast<RowList&>(view));
            return View::Walk::Over;
        }
        if (view.kind() == ViewKind::Picker) {
            visit(static_cast<Picker&>(view));
        }
        return View::Walk::Into;
    });
}
} // namespace

void Page::setCovered(bool covered) {
    forEachShowingItems(*this, [covered](auto& view) { view.setCovered(covered); });
}

void Page::rereadShownItems() {
    forEachShowingItems(*this, [](auto& view) { view.rereadShownItems(); });
}

void Page::loadMarkup(std::string_view markup, const MarkupHandlers& handlers) {
    setContent(loadViewTree(markup, *this, handlers));
}

core::Wait<void> ModalStack::present(std::unique_ptr<Page> page) {
    if (!page) {
        throw std::invalid_argument("no page to present");
    }
    const Window* window = Window::key();
    // The page to cover is the top modal if there is one, otherwise the key window's root page. If
    // there is neither, no page is covered.
    Page* below = !stack_.empty() ? stack_.back().get() : window ? window->rootPage() : nullptr;
    if (below) {
        below->setCovered(true);
    }
    stack_.push_back(std::move(page));
    Changes::markPages();
    // Shown once the loop has drawn it: the wait completes on the next turn.
    auto completer = std::make_shared<core::Completer<void>>();
    auto wait = completer->wait();
    // The posted task captures count, so it lives until that task has run and completed the wait.
    auto count = std::make_shared<core::UiLoop::WaitCount>(core::UiLoop::WaitKind::Work);
    core::UiLoop::post([completer, count] { completer->complete(); });
    return wait;
}

} // namespace toolkit
