/*
 * Keeps process-wide pointers to the current application and the key window, and changes the pages
 * a window shows, marking each page change for the next change batch. An application or window
 * clears its global pointer on destruction only while it still holds it.
 */
#include "toolkit/Application.hpp"

namespace toolkit {
namespace {
bool initialized = false;
Application* currentApplication = nullptr;
Window* keyWindow = nullptr;
} // namespace

void initialize() {
    initialized = true;
}
bool isInitialized() {
    return initialized;
}
Application::Application() {
    currentApplication = this;
}
Application::~Application() {
    if (currentApplication == this) {
        currentApplication = nullptr;
    }
}
Application* Application::current() {
    return currentApplication;
}

void Application::setMainPage(std::unique_ptr<Page> page) {
    mainPage_ = std::move(page);
    Changes::markPages();
}

void Application::startAgain(std::unique_ptr<Page> page) {
    // Only a key window that still shows the old main page switches to the new one, with its modal
    // pages dropped.
    if (auto* window = Window::key(); window && window->rootPage() == mainPage_.get()) {
        window->showAlone(page.get());
    }
    // The old main page goes once no window shows it.
    mainPage_ = std::move(page);
    Changes::markPages();
}

Window::Window() = default;
Window::~Window() {
    if (keyWindow == this) {
        keyWindow = nullptr;
    }
}
Window* Window::key() {
    return keyWindow;
}

void Window::setRootPage(Page* page) {
    root_ = page;
    Changes::markPages();
}

void Window::showAlone(Page* page) {
    // Moved out and emptied before the new root is set, so the old pages are destroyed only once
    // the window already shows the new root.
    auto shown = std::move(modalStack_.stack_);
    modalStack_.stack_.clear();
    root_ = page;
    Changes::markPages();
    // The top page goes first, before the pages it covered.
    while (!shown.empty()) {
        shown.pop_back();
    }
}

void Window::showAsKey() {
    keyWindow = this;
    visible_ = true;
    Changes::markPages();
}

void Window::rereadShownItems() {
    if (const Window* window = key()) {
        if (Page* top = window->topPage()) {
            top->rereadShownItems();
        }
    }
}

Page* Window::topPage() const {
    const auto& stack = modalStack_.pages();
    // With no modal pages the root is the top page, which may be null.
    return stack.empty() ? root_ : stack.back().get();
}

} // namespace toolkit
