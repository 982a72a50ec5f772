// SPDX-License-Identifier: GPL-3.0-or-later
#include "typing_thread.h"

#include <thread>

#include "platform/wiped_stack_thread.h"

namespace karvel::main_window {

namespace {

using namespace std::chrono_literals;

// Sleeps `length`, a slice at a time, until `stop` is set.
void pause(std::chrono::milliseconds length, const std::atomic<bool>& stop)
{
    // A steady-clock deadline, slept in slices of at most 20 ms so a stop is seen soon: 50 ms
    // sleeps 20, 20, then the remaining 10.
    const auto until = std::chrono::steady_clock::now() + length;
    while (!stop && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(20ms, until - std::chrono::steady_clock::now()));
}

TypingOutcome typeInto(const AutoTypeServices& services, std::uint32_t target, const TypedLogin& login,
                       const std::atomic<bool>& stop)
{
    const std::unique_ptr<platform::ActiveWindow> windows = services.activeWindow();
    const std::unique_ptr<platform::KeyTyper> typer = services.typer();
    // Read before activation: when the target was already active, no settling pause is needed.
    const std::optional<platform::WindowFacts> before = windows->current();
    const platform::Activation activation = windows->activate(target, services.activationWithin);
    // Nothing has been typed yet; the failed activation is passed back as it came.
    if (activation != platform::Activation::Active)
        return {TypingOutcome::Kind::NotActivated, activation, nullptr};
    if (!before || before->id != target)
        pause(services.focusSettles, stop);
    // Asked before each field: never a key into another window, and never
    // into one of KARVEL's own.
    const auto stillTarget = [&] {
        // A stop makes the check fail, so the typer stops as it would for a lost target.
        if (stop)
            return false;
        const std::optional<platform::WindowFacts> now = windows->current();
        return now && now->id == target && !platform::ownedByThisProcess(*now);
    };
    for (const TypedLogin::Stretch& stretch : login.stretches()) {
        // An empty stretch (only a delay) types nothing but still pauses.
        if (!stretch.steps.empty()
            && typer->type(stretch.steps, stillTarget).outcome == platform::TypingResult::Outcome::TargetLost)
            return {TypingOutcome::Kind::TargetLost, activation, nullptr};
        pause(stretch.pauseAfter, stop);
        // A stop during a pause is told as a lost target.
        if (stop)
            return {TypingOutcome::Kind::TargetLost, activation, nullptr};
    }
    // The default outcome: Typed, Active, no failure.
    return {};
}

} // namespace

TypingThread::TypingThread(const AutoTypeServices& services, QObject* parent)
    : QObject(parent)
    , services_(services)
    , stop_(std::make_shared<std::atomic<bool>>(false))
{
}

TypingThread::~TypingThread()
{
    *stop_ = true;
    // The flag is set before the join, so a running typing ends at its next check or pause instead
    // of finishing.
    if (thread_)
        thread_->join();
}

void TypingThread::start(std::uint32_t target, std::unique_ptr<TypedLogin> login,
                         std::function<void(TypingOutcome)> ended)
{
    // Busy until `finish` resets `thread_`; a second start before then is ignored and its login is
    // dropped here.
    if (busy())
        return;
    ended_ = std::move(ended);
    thread_ = std::make_unique<platform::ThreadWithWipedStack>(
        [this, target, held = std::shared_ptr<TypedLogin>(std::move(login)), stop = stop_]() mutable {
            TypingOutcome outcome;
            try {
                outcome = typeInto(services_, target, *held, *stop);
            } catch (...) {
                // Any exception becomes Failed, carried to the window's thread in the outcome.
                outcome = {TypingOutcome::Kind::Failed, platform::Activation::Active, std::current_exception()};
            }
            held.reset(); // the texts typed are wiped here, before the end is told
            // The window waits for this thread before it goes, so it is still there.
            QMetaObject::invokeMethod(
                this, [this, outcome] { finish(outcome); }, Qt::QueuedConnection);
        });
}

void TypingThread::finish(const TypingOutcome& outcome)
{
    // Runs on the window's thread after the queued call; only that call was left, so the join ends
    // quickly.
    thread_->join();
    thread_.reset();
    // `thread_` and `ended_` are cleared before `ended` runs, so `ended` may start the next
    // typing.
    std::function<void(TypingOutcome)> ended = std::move(ended_);
    ended_ = nullptr;
    if (ended)
        ended(outcome);
}

} // namespace karvel::main_window
