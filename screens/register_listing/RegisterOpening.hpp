#pragma once
// The one way to present a screen that lists the register, for every button that does: awaited,
// the register read ahead first (off the UI thread when it must be read anew), and guarded, so
// that taps that come while one opens present nothing more.
#include <core/Flow.hpp>
#include <records/Register.hpp>
#include <toolkit/Page.hpp>

#include <memory>
#include <utility>

namespace screens {

// Each page with such buttons keeps one: one screen at a time opens from it.
class RegisterOpening {
public:
    // Presents `made()` over `from` once the register is read ahead, unless another opening
    // from this page is still under way.
    template <class Make> core::Task<> present(toolkit::Page& from, Make made) {
        if (*opening_) {
            co_return;
        }
        // Given back however the opening ends, the page gone included.
        const Guard guard(opening_);
        co_await records::Register::ofLaunch().readAhead();
        co_await from.modalStack().present(made());
    }

private:
    struct Guard {
        explicit Guard(std::shared_ptr<bool> flag) : flag_(std::move(flag)) { *flag_ = true; }
        ~Guard() { *flag_ = false; }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        std::shared_ptr<bool> flag_;
    };
    std::shared_ptr<bool> opening_ = std::make_shared<bool>(false);
};

} // namespace screens
