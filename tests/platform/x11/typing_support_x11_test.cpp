// SPDX-License-Identifier: GPL-3.0-or-later
// Whether keys can be typed into other programs, as the session tells.
#include <array>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/x11/typing_support.h"
#include "typing_fixture.h"

using namespace karvel;
using namespace karvel::testing;
using platform::TypingSupport;

namespace {

// The environment as the test found it, given back when it ends.
class SavedVariable {
public:
    // Copies the value at once, because the pointer getenv returns may be overwritten by the
    // setenv calls the test makes later.
    explicit SavedVariable(const char* name)
        : name_(name)
    {
        if (const char* value = std::getenv(name))
            value_ = value;
    }
    // Puts the value back, or unsets the variable if it was absent, so later tests in the same run
    // see the session's own DISPLAY even after a failed expectation.
    ~SavedVariable()
    {
        if (value_)
            setenv(name_, value_->c_str(), 1);
        else
            unsetenv(name_);
    }
    SavedVariable(const SavedVariable&) = delete;
    SavedVariable& operator=(const SavedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> value_;
};

// A null value means the variable is removed, which is how a session without that display is
// built.
void set(const char* name, const char* value)
{
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

using TypingSupportX11Test = TypingX11Test;

TEST_F(TypingSupportX11Test, TheSessionSaysWhetherKeysCanBeTyped)
{
    const SavedVariable display("DISPLAY");
    const SavedVariable wayland("WAYLAND_DISPLAY");
    const char* ours = std::getenv("DISPLAY");
    ASSERT_NE(ours, nullptr);
    // Copied before the loop changes DISPLAY, since `ours` points into the environment.
    const std::string here = ours;
    struct Session {
        const char* what;
        const char* display;
        const char* wayland;
        TypingSupport expected;
    };
    // No server runs on :4094 (the servers of the tests take the lowest
    // numbers free).
    for (const Session& session : std::array<Session, 5>{{
             {"an X session", here.c_str(), nullptr, TypingSupport::Possible},
             {"XWayland beside Wayland", here.c_str(), "wayland-0", TypingSupport::Possible},
             {"Wayland alone", nullptr, "wayland-0", TypingSupport::WaylandWithoutX},
             {"Wayland with an X server gone", ":4094", "wayland-0", TypingSupport::WaylandWithoutX},
             {"no display at all", nullptr, nullptr, TypingSupport::NoXServer},
         }}) {
        set("DISPLAY", session.display);
        set("WAYLAND_DISPLAY", session.wayland);
        // Each call has to read the environment again, because the expected result changes between
        // rows. A reachable X server gives Possible even with WAYLAND_DISPLAY set. Wayland without
        // a reachable X server gives WaylandWithoutX. Neither variable gives NoXServer.
        EXPECT_EQ(platform::typingSupport(), session.expected) << session.what;
    }
}

TEST_F(TypingSupportX11Test, AServerWithoutXTestIsSaid)
{
    const SavedVariable display("DISPLAY");
    // The lock is held while Xvfb picks a display number, so test programs running at the same
    // time do not start servers on the same number. Closing the descriptor once the server is up
    // releases the flock.
    const int choosing = open("/tmp/karvel-x-servers.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (choosing >= 0)
        flock(choosing, LOCK_EX);
    // The X server's "-extension XTEST" option starts it with XTest disabled, the one thing this
    // server lacks.
    const auto [server, number] = startXvfb({"-extension", "XTEST"});
    if (choosing >= 0)
        close(choosing);
    // An empty number means the server did not start.
    ASSERT_FALSE(number.empty()) << "Xvfb without XTest did not start";
    setenv("DISPLAY", (":" + number).c_str(), 1);
    EXPECT_EQ(platform::typingSupport(), TypingSupport::NoExtension);
    // The server is killed and reaped here; DISPLAY is restored by the SavedVariable when the test
    // ends.
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
}

} // namespace
