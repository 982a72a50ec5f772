// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Stand-ins of the desktop that auto-type reaches: windows the test makes
// active, a typer that records what it was given and asks the check as the
// real one does, a global key the test presses, settings from a table.
// The typing thread reaches them too: each answer is taken under a lock.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "main_window/main_window_services.h"

namespace karvel::testing {

class StandInDesktop {
public:
    // A window of another program, or (`ours`) of this one.
    static platform::WindowFacts window(std::uint32_t id, const std::string& title, bool ours = false)
    {
        return {id, title, ours ? std::int64_t{getpid()} : std::int64_t{1}, {}};
    }

    // What a step typed was, with its text copied.
    struct Typed {
        platform::TypingStep::Kind kind;
        std::string text;
        bool operator==(const Typed&) const = default;
    };
    static Typed text(const std::string& utf8) { return {platform::TypingStep::Kind::Text, utf8}; }
    static Typed tab() { return {platform::TypingStep::Kind::Tab, {}}; }
    static Typed enter() { return {platform::TypingStep::Kind::Enter, {}}; }

    // The window manager's active window; activate() makes the window of
    // `windows` active, unless `activation` says otherwise.
    void setActive(std::optional<platform::WindowFacts> window)
    {
        const std::lock_guard held(mutex_);
        active_ = std::move(window);
    }
    std::optional<platform::WindowFacts> active() const
    {
        const std::lock_guard held(mutex_);
        return active_;
    }
    std::vector<platform::WindowFacts> windows;
    platform::Activation activation = platform::Activation::Active;

    // What the window asked for, as it asked.
    std::vector<Typed> typed() const
    {
        const std::lock_guard held(mutex_);
        return typed_;
    }
    std::vector<std::uint32_t> activated() const
    {
        const std::lock_guard held(mutex_);
        return activated_;
    }
    int checks() const
    {
        const std::lock_guard held(mutex_);
        return checks_;
    }
    int typings() const
    {
        const std::lock_guard held(mutex_);
        return typings_;
    }
    // For the next case of a table.
    void forgetWhatWasTyped()
    {
        const std::lock_guard held(mutex_);
        typed_.clear();
        activated_.clear();
        checks_ = typings_ = 0;
    }
    // Called on the typing thread after each step typed, with how many
    // were typed so far: the test moves the activation there.
    std::function<void(std::size_t)> afterStep;

    // The global key: what grab() answers, what it was given, a press.
    platform::GrabResult grabAnswer = platform::GrabResult::Grabbed;
    std::optional<platform::KeyCombination> grabbed;
    int globalKeysMade = 0;
    void pressGlobalKey()
    {
        if (pressed_)
            pressed_();
    }

    std::map<std::string, std::string> settings;

    main_window::AutoTypeServices services(platform::TypingSupport support = platform::TypingSupport::Possible)
    {
        main_window::AutoTypeServices made;
        made.support = support;
        made.typer = [this] { return std::make_unique<Typer>(*this); };
        made.activeWindow = [this] { return std::make_unique<Windows>(*this); };
        made.globalKey = [this] {
            ++globalKeysMade;
            return std::make_unique<GlobalKey>(*this);
        };
        made.settings = std::make_shared<Settings>(*this);
        made.followActiveWindowEvery = std::chrono::milliseconds(20);
        made.activationWithin = std::chrono::milliseconds(200);
        made.focusSettles = std::chrono::milliseconds(0);
        return made;
    }

private:
    class Windows : public platform::ActiveWindow {
    public:
        explicit Windows(StandInDesktop& desktop)
            : desktop_(desktop)
        {
        }
        std::optional<platform::WindowFacts> current() override { return desktop_.active(); }
        platform::Activation activate(std::uint32_t window, std::chrono::milliseconds) override
        {
            const std::lock_guard held(desktop_.mutex_);
            desktop_.activated_.push_back(window);
            if (desktop_.activation != platform::Activation::Active)
                return desktop_.activation;
            for (const platform::WindowFacts& known : desktop_.windows)
                if (known.id == window) {
                    desktop_.active_ = known;
                    return platform::Activation::Active;
                }
            return platform::Activation::NoSuchWindow;
        }

    private:
        StandInDesktop& desktop_;
    };

    class Typer : public platform::KeyTyper {
    public:
        explicit Typer(StandInDesktop& desktop)
            : desktop_(desktop)
        {
        }
        platform::TypingResult type(std::span<const platform::TypingStep> steps,
                                    const std::function<bool()>& targetStillThere) override
        {
            {
                const std::lock_guard held(desktop_.mutex_);
                ++desktop_.typings_;
            }
            for (std::size_t i = 0; i < steps.size(); ++i) {
                {
                    const std::lock_guard held(desktop_.mutex_);
                    ++desktop_.checks_;
                }
                if (!targetStillThere())
                    return {platform::TypingResult::Outcome::TargetLost, i};
                std::size_t typedSoFar;
                {
                    const std::lock_guard held(desktop_.mutex_);
                    desktop_.typed_.push_back({steps[i].kind, std::string(steps[i].utf8)});
                    typedSoFar = desktop_.typed_.size();
                }
                if (desktop_.afterStep)
                    desktop_.afterStep(typedSoFar);
            }
            return {platform::TypingResult::Outcome::Typed, steps.size()};
        }

    private:
        StandInDesktop& desktop_;
    };

    class GlobalKey : public platform::GlobalKey {
    public:
        explicit GlobalKey(StandInDesktop& desktop)
            : desktop_(desktop)
        {
        }
        ~GlobalKey() override { desktop_.pressed_ = nullptr; }
        platform::GrabResult grab(const platform::KeyCombination& combination, std::function<void()> pressed) override
        {
            desktop_.grabbed = combination;
            if (desktop_.grabAnswer == platform::GrabResult::Grabbed)
                desktop_.pressed_ = std::move(pressed);
            return desktop_.grabAnswer;
        }
        void release() override { desktop_.pressed_ = nullptr; }

    private:
        StandInDesktop& desktop_;
    };

    class Settings : public platform::Settings {
    public:
        explicit Settings(StandInDesktop& desktop)
            : desktop_(desktop)
        {
        }
        std::optional<std::string> value(std::string_view name) const override
        {
            const auto found = desktop_.settings.find(std::string(name));
            return found == desktop_.settings.end() ? std::nullopt : std::optional(found->second);
        }
        std::string place() const override { return "~/.config/karvel/karvel.conf"; }

    private:
        StandInDesktop& desktop_;
    };

    mutable std::mutex mutex_;
    std::optional<platform::WindowFacts> active_;
    std::vector<Typed> typed_;
    std::vector<std::uint32_t> activated_;
    int checks_ = 0;
    int typings_ = 0;
    std::function<void()> pressed_;
};

} // namespace karvel::testing
