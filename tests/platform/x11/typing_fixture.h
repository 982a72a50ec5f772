// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the tests of keys typed into other programs share: the X session,
// the program of their own that receives the keys (typing_target.cpp), and
// the keyboard's map as the X tools print it.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/x11/x11_active_window.h"
#include "support/x11_session.h"

namespace karvel::testing {

// Set by the test program's main for its whole run.
inline X11Session* session = nullptr;

// The map of the keyboard, both as the core protocol and as XKB tell it.
inline std::string keyboardMap()
{
    return run("xmodmap -pke 2>&1") + run(std::string("xkbcomp -xkb ") + std::getenv("DISPLAY") + " - 2>&1");
}

// The receiving program, started with its window's title; its lines are
// read from a file.
class TypingTarget {
public:
    explicit TypingTarget(const std::string& title)
    {
        char path[] = "/tmp/karvel-typing-target-XXXXXX";
        const int fd = mkstemp(path);
        if (fd >= 0)
            close(fd);
        log_ = path;
        pid_ = spawn({KARVEL_TYPING_TARGET, title, log_});
    }
    ~TypingTarget()
    {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        unlink(log_.c_str());
    }
    TypingTarget(const TypingTarget&) = delete;
    TypingTarget& operator=(const TypingTarget&) = delete;

    pid_t pid() const { return pid_; }

    std::vector<std::string> lines() const { return LogLines(log_).lines(); }

    // The next "typed" line not read before: the two fields in hex.
    std::optional<std::pair<std::string, std::string>> nextTyped(int withinMs = 10000)
    {
        std::optional<std::pair<std::string, std::string>> found;
        eventually(
            [&] {
                const std::vector<std::string> all = lines();
                for (; read_ < all.size() && !found; ++read_) {
                    char name[4096], secret[4096];
                    if (std::sscanf(all[read_].c_str(), "typed %4095s %4095s", name, secret) == 2)
                        found.emplace(name, secret);
                }
                return found.has_value();
            },
            withinMs);
        return found;
    }

    // Everything it said, for a failure's message.
    std::string said() const { return LogLines(log_).said(); }

    bool saidShortcut() const { return count("shortcut") > 0; }
    // How many of its lines begin with `word`.
    std::size_t count(const std::string& word) const { return LogLines(log_).count(word); }

private:
    pid_t pid_ = -1;
    std::string log_;
    std::size_t read_ = 0;
};

class TypingX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        KARVEL_NEEDS_X11_SESSION(session);
        for (const char* program : {"xdotool", "setxkbmap", "xkbcomp", "xmodmap", "xset"})
            if (!onPath(program))
                FAIL() << program << " is not installed (scripts/install-deps.sh brings it)";
        // Each test starts from the same keyboard, in a test program run
        // whole as in one run alone.
        run("setxkbmap us 2>&1");
        active.emplace();
    }

    // The window the window manager holds active once it is the program's,
    // and the program itself knows it: keys sent before may reach it
    // before it gives them to its field.
    std::optional<platform::WindowFacts> waitUntilActive(const TypingTarget& target, int withinMs = 10000)
    {
        std::optional<platform::WindowFacts> seen;
        const bool ready = eventually(
            [&] {
                seen = active->current();
                return seen && seen->pid == target.pid() && target.count("active") > activations[target.pid()];
            },
            withinMs);
        activations[target.pid()] = target.count("active");
        return ready ? seen : std::nullopt;
    }

    std::string activeSaid()
    {
        const std::optional<platform::WindowFacts> now = active->current();
        return now ? "window " + std::to_string(now->id) + " \"" + now->title + "\" of process "
                         + std::to_string(now->pid.value_or(-1))
                   : std::string("no window");
    }

    std::optional<platform::X11ActiveWindow> active;
    // The activations of each program already waited for.
    std::map<pid_t, std::size_t> activations;
};

} // namespace karvel::testing
