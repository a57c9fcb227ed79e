// The application follows the pages: shown when one is visible, in the background when none is,
// and at the text size and in the language the device's pages chose.
#include "Server.hpp"

#include <core/DeviceLanguage.hpp>
#include <core/Errors.hpp>

#include <exception>

namespace display::detail {

bool Server::foreground() const {
    return lifecycle_.isForeground ? lifecycle_.isForeground() : true;
}

void Server::left(PageSocket&) {
    visibilityChanged();
}

void Server::chooseTextSize(const std::string& size) {
    if (!isTextSize(size) || size == settings_.textSize) {
        return;
    }
    settings_.textSize = size;
    send([this] { return WindowChanges::settingsOnly(settings_); });
}

void Server::chooseAppearance(const std::string& appearance) {
    if (!isAppearance(appearance) || appearance == settings_.appearance) {
        return;
    }
    settings_.appearance = appearance;
    send([this] { return WindowChanges::settingsOnly(settings_); });
}

void Server::chooseLanguage(const std::string& language) {
    // Only a name the device can read is the device's; the page offers tags ("de").
    if (!core::readLocaleName(language)) {
        return;
    }
    if (lifecycle_.changeLanguage) {
        // The application starts again in it; the pages hear of it with the new start screen.
        lifecycle_.changeLanguage(language);
    } else if (core::setDeviceLocale(language)) {
        send([] { return WindowChanges::languageOnly(core::shownLanguage()); });
    }
}

void Server::visibilityChanged() {
    if (closed_ || !lifecycle_.isForeground) {
        return;
    }
    // Only pages that said whether they are shown count; with none, nobody is looking in either
    // way and the application stays as it is.
    bool anyTold = false;
    bool anyVisible = false;
    for (auto* session : sockets_) {
        if (auto visible = session->visibility(); visible && session->isOpen()) {
            anyTold = true;
            anyVisible = anyVisible || *visible;
        }
    }
    if (!anyTold) {
        return;
    }
    try {
        const bool foreground = lifecycle_.isForeground();
        if (anyVisible && !foreground && lifecycle_.enterForeground) {
            lifecycle_.enterForeground();
        } else if (!anyVisible && foreground && lifecycle_.enterBackground) {
            lifecycle_.enterBackground();
        } else {
            return;
        }
    } catch (...) {
        core::reportUnhandledError(std::current_exception());
    }
    send([this] { return WindowChanges::foregroundOnly(foreground()); });
}

} // namespace display::detail
