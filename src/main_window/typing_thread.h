// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

#include <QObject>

#include "main_window_services.h"
#include "typed_login.h"

namespace karvel::platform {
class ThreadWithWipedStack;
}

namespace karvel::main_window {

// How a typing ended.
struct TypingOutcome {
    enum class Kind {
        Typed,
        // The activation moved away from the target: what remained was not typed.
        TargetLost,
        // The target was not made active again: nothing was typed.
        NotActivated,
        // The X server failed (`failure` holds its X11Error).
        Failed,
    };
    Kind kind = Kind::Typed;
    platform::Activation activation = platform::Activation::Active;
    std::exception_ptr failure;
};

// Types a login into a window off the window's thread, which the typer
// would block for as long as it types (pauses included): the target is made
// active again, then each stretch is typed, the target checked before each
// step, and the login's texts are wiped as soon as the typing ends. The end
// comes back to the window's thread. One typing at a time.
class TypingThread : public QObject {
    Q_OBJECT
public:
    TypingThread(const AutoTypeServices& services, QObject* parent);
    // Stops a typing under way at its next step or pause, and waits for it.
    ~TypingThread() override;

    bool busy() const noexcept { return thread_ != nullptr; }
    // Types `login` into the window `target`; `ended` is called on the
    // window's thread. Nothing happens while busy().
    void start(std::uint32_t target, std::unique_ptr<TypedLogin> login, std::function<void(TypingOutcome)> ended);

private:
    void finish(const TypingOutcome& outcome);

    // A copy: the thread may still start while the window that holds the
    // services is being destroyed, before it waits for the thread.
    const AutoTypeServices services_;
    std::shared_ptr<std::atomic<bool>> stop_;
    std::unique_ptr<platform::ThreadWithWipedStack> thread_;
    std::function<void(TypingOutcome)> ended_;
};

} // namespace karvel::main_window
