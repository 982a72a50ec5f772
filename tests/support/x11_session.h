// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An X server (Xvfb) with a window manager (openbox) for the window tests
// that must see what a real desktop does, and the small helpers they share:
// running the X tools, waiting while the program runs its events.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace karvel::testing {

inline std::string run(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

inline bool onPath(const char* program)
{
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Starts a program with no input and its output to `log` (or nowhere).
inline pid_t spawn(const std::vector<std::string>& args, int keepFd = -1, const char* log = "/dev/null")
{
    const pid_t pid = fork();
    if (pid == 0) {
        for (int fd = 3; fd < 256; ++fd)
            if (fd != keepFd)
                close(fd);
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (!freopen(log, "w", stdout) || !freopen(log, "a", stderr))
            _exit(126);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// A text as the helper programs of the tests write what they received: in
// hex, "-" when empty, so that any byte survives a line of their log.
inline std::string hexOf(const std::string& text)
{
    if (text.empty())
        return "-";
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : text) {
        hex += digits[static_cast<unsigned char>(c) >> 4];
        hex += digits[static_cast<unsigned char>(c) & 0xf];
    }
    return hex;
}

// The log a helper program of the tests writes, line by line, read again
// whole each time: what it saw, for a test to wait for and to show.
class LogLines {
public:
    explicit LogLines(std::string path)
        : path_(std::move(path))
    {
    }
    // Its whole lines; one still being written is left for later.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> all;
        const std::string text = run("cat '" + path_ + "' 2>/dev/null");
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            if (end == std::string::npos)
                break;
            all.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return all;
    }
    // How many of its lines begin with `word`.
    std::size_t count(const std::string& word) const
    {
        std::size_t found = 0;
        for (const std::string& line : lines())
            found += line.rfind(word, 0) == 0;
        return found;
    }
    // Everything it said, for a failure's message.
    std::string said() const
    {
        std::string all;
        for (const std::string& line : lines())
            all += "\n  " + line;
        return all.empty() ? " nothing" : all;
    }

private:
    std::string path_;
};

// Starts an X server with `options`, listening on no network; its pid, and
// the number of its display once it is ready (empty when it did not start).
inline std::pair<pid_t, std::string> startXvfb(const std::vector<std::string>& options)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {-1, {}};
    std::vector<std::string> args{"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp"};
    args.insert(args.end(), options.begin(), options.end());
    const pid_t pid = spawn(args, fds[1]);
    close(fds[1]);
    // The server writes the number and the line end separately, and dies
    // if the pipe is closed between the two: read up to the line end.
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    return {pid, number};
}

// An X server with a window manager, for the length of the test program.
class X11Session {
public:
    X11Session()
    {
        for (const char* program : {"Xvfb", "openbox", "xprop", "xwininfo"})
            if (!onPath(program)) {
                why_ = std::string(program) + " is not installed (scripts/install-deps.sh brings it)";
                return;
            }
        // A window manager has been seen to die at once, silently, on a
        // loaded machine while another test started its own server: a new
        // server and a new window manager then come up as they should.
        for (int attempt = 0; attempt < 3 && !ready_; ++attempt) {
            if (attempt > 0) {
                stop();
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
            start();
        }
        broken_ = !ready_;
    }

    ~X11Session() { stop(); }

    X11Session(const X11Session&) = delete;
    X11Session& operator=(const X11Session&) = delete;

    bool ready() const { return ready_; }
    // The programs are there but the session did not come up.
    bool broken() const { return broken_; }
    const std::string& why() const { return why_; }

private:
    void start()
    {
        // Two servers started at the same moment can pick the same display
        // number: the test programs that run side by side choose theirs one
        // at a time.
        const int choosing = open("/tmp/karvel-x-servers.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (choosing >= 0)
            flock(choosing, LOCK_EX);
        const std::string number = startServer();
        if (choosing >= 0)
            close(choosing);
        if (number.empty()) {
            why_ = "Xvfb did not start";
            return;
        }
        display_ = ":" + number;
        setenv("DISPLAY", display_.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        char log[] = "/tmp/karvel-openbox-XXXXXX";
        const int logFd = mkstemp(log);
        if (logFd >= 0)
            close(logFd);
        const char* logPath = logFd >= 0 ? log : "/dev/null";
        openbox_ = spawn({"openbox", "--sm-disable"}, -1, logPath);
        std::string ended;
        // A loaded machine can take its time to start a window manager.
        for (int i = 0; i < 400 && !ready_; ++i) {
            ready_ = run("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") != std::string::npos;
            int status = 0;
            if (!ready_ && waitpid(openbox_, &status, WNOHANG) == openbox_) {
                openbox_ = -1;
                ended = WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                            : "ended with status " + std::to_string(WEXITSTATUS(status));
                break;
            }
            if (!ready_)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        const std::string said = logFd >= 0 ? run(std::string("cat ") + log + " 2>/dev/null") : std::string();
        if (logFd >= 0)
            unlink(log);
        if (!ready_)
            why_ = "openbox did not start on " + display_ + (ended.empty() ? "" : " (" + ended + ")") + ": " + said;
    }

    // Starts the server; the number of its display once it is ready, or
    // nothing.
    std::string startServer()
    {
        auto [pid, number] = startXvfb({"-screen", "0", "1280x1024x24"});
        xvfb_ = pid;
        return number;
    }

    void stop()
    {
        for (pid_t* pid : {&openbox_, &xvfb_})
            if (*pid > 0) {
                kill(*pid, SIGTERM);
                waitpid(*pid, nullptr, 0);
                *pid = -1;
            }
    }

    pid_t xvfb_ = -1;
    pid_t openbox_ = -1;
    std::string display_;
    std::string why_;
    bool ready_ = false;
    bool broken_ = false;
};

// In a fixture's SetUp: fails the test when the X session of the test
// program broke, skips it when none could start (no X server installed,
// say). A macro, as gtest's own, so that it returns from SetUp.
#define KARVEL_NEEDS_X11_SESSION(session)                                                                              \
    do {                                                                                                               \
        if ((session) && (session)->broken())                                                                          \
            FAIL() << "the X session did not start: " << (session)->why();                                             \
        if (!(session) || !(session)->ready())                                                                         \
            GTEST_SKIP() << "no X server with a window manager: " << ((session) ? (session)->why() : "not started");   \
    } while (false)

// Waits, while the program runs its events, until `condition` holds.
template <typename Condition>
bool eventually(Condition condition, int withinMs = 3000)
{
    for (int waited = 0; waited < withinMs; waited += 50) {
        if (condition())
            return true;
        QTest::qWait(50);
    }
    return condition();
}

// The main of a test program of real windows: an X session for the whole
// run (none to list the tests; offscreen where none starts, and the tests
// then skip or fail as they say), `beforeApplication` run just before the
// application object is made and `madeApplication` just after.
inline int runUnderX11(int argc, char** argv, X11Session*& session, const std::function<void()>& beforeApplication = {},
                       const std::function<void()>& madeApplication = {})
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        QApplication application(argc, argv);
        return RUN_ALL_TESTS();
    }
    X11Session x11;
    session = &x11;
    if (!x11.ready())
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int result;
    {
        if (beforeApplication)
            beforeApplication();
        QApplication application(argc, argv);
        if (madeApplication)
            madeApplication();
        result = RUN_ALL_TESTS();
    }
    session = nullptr;
    return result;
}

} // namespace karvel::testing
