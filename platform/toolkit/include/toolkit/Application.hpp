#pragma once
#include "toolkit/Page.hpp"

namespace toolkit {

// The toolkit's one-time initialisation.
class Forms {
public:
    static void init();
    static bool isInitialized();
    static void reset();
};

// The application object: it chooses the main page and hears the life-cycle.
class Application {
public:
    Application();
    virtual ~Application();
    static Application* current();

    Page* mainPage() const { return mainPage_.get(); }
    void setMainPage(std::unique_ptr<Page> page);

    // Called by the platform side.
    void sendStart() { onStart(); }
    void sendSleep() { onSleep(); }
    void sendResume() { onResume(); }

protected:
    virtual void onStart() {}
    virtual void onSleep() {}
    virtual void onResume() {}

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
    void makeKeyAndVisible();
    bool isVisible() const { return visible_; }
    Navigation& navigation() { return navigation_; }
    const Navigation& navigation() const { return navigation_; }
    // The page on top of the modal stack, else the root page.
    Page* topPage() const;

private:
    Page* root_ = nullptr;
    bool visible_ = false;
    Navigation navigation_;
};

} // namespace toolkit
