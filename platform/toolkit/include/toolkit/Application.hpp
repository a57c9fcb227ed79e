#pragma once
#include "toolkit/Page.hpp"

namespace toolkit {

// The toolkit's one-time initialisation.
void initialize();
bool isInitialized();

// The application object: it chooses the main page and hears the life-cycle.
class Application {
public:
    Application();
    virtual ~Application();
    static Application* current();

    Page* mainPage() const { return mainPage_.get(); }
    void setMainPage(std::unique_ptr<Page> page);
    // Starts again at `page`, as a phone starts an application anew: it becomes the main page
    // and the key window shows it alone; every page shown before goes.
    void startAgain(std::unique_ptr<Page> page);

    // Called by the platform side.
    void sendStarted() { onStarted(); }
    void sendToBackground() { onBackground(); }
    void sendToForeground() { onForeground(); }
    void sendLanguageChanged() { onLanguageChanged(); }

protected:
    virtual void onStarted() {}
    virtual void onBackground() {}
    virtual void onForeground() {}
    // The device's language changed; a phone would start the application again in it.
    virtual void onLanguageChanged() {}

private:
    std::unique_ptr<Page> mainPage_;
};

// The key window: the main page at the root, modal pages over it.
class Window {
public:
    Window();
    ~Window();
    static Window* key(); // null before launch
    void setRootPage(Page* page);
    Page* rootPage() const { return root_; }
    // Shows `page` at the root with nothing over it: the modal stack's pages go.
    void showAlone(Page* page);
    void showAsKey();
    bool isVisible() const { return visible_; }
    ModalStack& modalStack() { return modalStack_; }
    const ModalStack& modalStack() const { return modalStack_; }
    // The page on top of the modal stack, else the root page.
    Page* topPage() const;
    // Items that sources could not give at once have come in: the key window's top page (the
    // one a person sees) reads those it shows again.
    static void rereadShownItems();

private:
    Page* root_ = nullptr;
    bool visible_ = false;
    ModalStack modalStack_;
};

} // namespace toolkit
