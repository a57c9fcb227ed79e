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
    return stack.empty() ? root_ : stack.back().get();
}

} // namespace toolkit
