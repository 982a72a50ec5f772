// SPDX-License-Identifier: GPL-3.0-or-later
// Auto-type into a real browser: KARVEL's window with the real X11 typer,
// active window and global key, on an X server (Xvfb) with a window manager
// (openbox), Debian's chromium showing a login page that a server of the
// test's own serves on 127.0.0.1 (login_page.py) and that reports what it
// receives. The keys are pressed through the X server, under a French
// layout. Without chromium the tests skip themselves and say why.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <QTableView>
#include <QTest>
#include <QTimer>

#include "main_window/record_chooser.h"
#include "main_window_fixture.h"
#include "platform/x11/typing_support.h"
#include "platform/x11/x11_active_window.h"
#include "platform/x11/x11_global_key.h"
#include "platform/x11/x11_key_typer.h"
#include "support/x11_session.h"

using namespace karvel;
using namespace karvel::testing;

namespace {

// Shared between main, which hands it to runUnderX11, and each test's SetUp, which checks it
// through KARVEL_NEEDS_X11_SESSION before anything touches the X server.
X11Session* session = nullptr;

// Builds the value of the login page's t parameter byte by byte, so a UTF-8 character becomes
// several escapes. For example, a space (0x20) becomes %20 and 'é' (bytes C3 A9) becomes %C3%A9.
std::string percentEncoded(const std::string& text)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // The cast keeps bytes above 0x7F positive, so u >> 4 gives an index from 8 to 15 into
        // digits rather than a negative value.
        const auto u = static_cast<unsigned char>(c);
        // Only ASCII letters, digits, '-' and '.' pass through as they are. Every other byte, '%'
        // included, is written as '%' followed by two uppercase hex digits.
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || c == '-' || c == '.')
            out += c;
        else
            out += {'%', digits[u >> 4], digits[u & 0xf]};
    }
    return out;
}

// The login page's server, with a folder of its own for its log.
class LoginPage {
public:
    // Makes a private temporary folder and starts the Python server, which is told where to write
    // its log and its port. It then polls for up to 15000 ms until the port file holds text.
    // ready() reports whether that happened; the constructor itself never fails.
    LoginPage()
    {
        // mkdtemp replaces the trailing XXXXXX in place, so the template must be a writable array
        // and not a string literal.
        char folder[] = "/tmp/karvel-login-page-XXXXXX";
        if (mkdtemp(folder))
            folder_ = folder;
        // The server's error output goes to server.err, which SetUp prints when no port ever
        // appears.
        pid_ = spawn({"python3", KARVEL_LOGIN_PAGE, folder_ + "/log", folder_ + "/port"}, -1,
                     (folder_ + "/server.err").c_str());
        eventually(
            [&] {
                // With 2>/dev/null, a port file that does not exist yet gives empty output, which
                // counts as not ready, instead of an error text being taken for the port.
                port_ = run("cat " + folder_ + "/port 2>/dev/null");
                return !port_.empty();
            },
            15000);
    }
    // Stops and reaps the server before deleting its folder. The error_code overload of remove_all
    // keeps a failed removal from throwing out of a destructor.
    ~LoginPage()
    {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    // Copying is deleted because a copy's destructor would kill the same pid and remove the same
    // folder a second time.
    LoginPage(const LoginPage&) = delete;
    LoginPage& operator=(const LoginPage&) = delete;

    bool ready() const { return !port_.empty(); }
    std::string url(const std::string& title) const
    {
        return "http://127.0.0.1:" + port_ + "/?t=" + percentEncoded(title);
    }
    std::string folder() const { return folder_; }

    // Each call reads the log file anew, so it sees everything the page has reported up to that
    // moment.
    std::vector<std::string> lines() const { return LogLines(folder_ + "/log").lines(); }
    std::size_t count(const std::string& word) const { return LogLines(folder_ + "/log").count(word); }
    // The last value the page saw in `field`, as hex.
    std::optional<std::string> lastInput(const std::string& field) const
    {
        std::optional<std::string> value;
        const std::string start = "input " + field + " ";
        for (const std::string& line : lines())
            if (line.rfind(start, 0) == 0)
                value = line.substr(start.size());
        return value;
    }
    // The form as it was sent, the two fields as hex.
    std::optional<std::pair<std::string, std::string>> submitted(int withinMs) const
    {
        std::optional<std::pair<std::string, std::string>> found;
        eventually(
            [&] {
                for (const std::string& line : lines()) {
                    char user[4096], secret[4096];
                    // The %4095s width leaves room for the terminator in the 4096-byte buffers. A
                    // result of exactly 2 means both fields were read.
                    if (std::sscanf(line.c_str(), "submitted %4095s %4095s", user, secret) == 2)
                        found.emplace(user, secret);
                }
                return found.has_value();
            },
            withinMs);
        return found;
    }
    std::string said() const { return LogLines(folder_ + "/log").said(); }

private:
    // Stays empty if mkdtemp failed.
    std::string folder_;
    // Empty until the server has written its port file; ready() and url() depend on it.
    std::string port_;
    pid_t pid_ = -1;
};

// Debian's chromium on one page, with a profile of its own.
class Browser {
public:
    // Starts chromium on the given URL with a profile inside the page's folder, so each test
    // begins with a fresh profile. The browser's output goes to chromium.log, whose tail openPage
    // prints when the page never becomes ready.
    Browser(const std::string& url, const std::string& folder)
    {
        std::vector<std::string> args{"chromium",
                                      "--user-data-dir=" + folder + "/profile",
                                      "--no-first-run",
                                      "--no-default-browser-check",
                                      "--password-store=basic",
                                      "--disable-gpu",
                                      "--disable-features=Translate",
                                      "--disable-sync",
                                      "--noerrdialogs",
                                      "--new-window",
                                      url};
        // The flag goes in at index 1, right after the program name and before the URL.
        if (geteuid() == 0)
            args.insert(args.begin() + 1, "--no-sandbox"); // chromium refuses its sandbox to root
        pid_ = spawn(args, -1, (folder + "/chromium.log").c_str());
    }
    // Stops chromium and waits for it, so no browser window outlives the test.
    ~Browser()
    {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

private:
    pid_t pid_ = -1;
};

// The X server, layout, page server and active-window reader are prepared in SetUp. Each test then
// calls startKarvel, then openPage, then presses the global key through xdotool.
class AutoTypeX11Test : public MainWindowTest {
protected:
    // The steps run in a fixed order: the X session check, then the required tools (missing ones
    // fail), then chromium (missing means skip), then typing support. Only after that is the
    // layout switched to French and are the page server and the active-window reader created.
    void SetUp() override
    {
        KARVEL_NEEDS_X11_SESSION(session);
        for (const char* program : {"xdotool", "setxkbmap", "python3"})
            if (!onPath(program))
                FAIL() << program << " is not installed (scripts/install-deps.sh brings it)";
        if (!onPath("chromium"))
            GTEST_SKIP() << "chromium is not installed: scripts/install-deps.sh brings it, for these tests alone";
        ASSERT_EQ(platform::typingSupport(), platform::TypingSupport::Possible);
        // Before the global key is taken: it is taken on the key of the
        // layout in use.
        ASSERT_EQ(run("setxkbmap fr 2>&1"), "");
        // Each test gets its own server and log, so counts such as "focused" and "submitted" start
        // from zero.
        page.emplace();
        ASSERT_TRUE(page->ready()) << "the login page's server did not start: "
                                   << run("cat " + page->folder() + "/server.err 2>&1");
        active.emplace();
    }
    // The main window is destroyed first, then chromium. The layout goes back to us, so no later
    // test runs under the French one.
    void TearDown() override
    {
        form.reset();
        browser.reset();
        run("setxkbmap us 2>&1");
    }

    // KARVEL's window over these records, with the real X11 services.
    void startKarvel(const std::vector<SiteRecord>& records)
    {
        file = folder.path("karvel1/site.mdb");
        {
            // The inner block ends the created register's life before the same file is read back.
            SiteRegister created = SiteRegister::create(file, password("pw"), fastKdf());
            for (const SiteRecord& record : records)
                created.add(record);
        }
        reg.emplace(LockedRegister::read(file).unlock(password("pw")));
        main_window::MainWindowServices made = services(program);
        made.autoType.support = platform::TypingSupport::Possible;
        made.autoType.typer = [] { return std::make_unique<platform::X11KeyTyper>(); };
        made.autoType.activeWindow = [] { return std::make_unique<platform::X11ActiveWindow>(); };
        made.autoType.globalKey = [] { return std::make_unique<platform::X11GlobalKey>(); };
        form = std::make_unique<main_window::MainWindow>(*reg, made);
        form->showAtStart();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        // Lets queued events run for 200 ms before the messages are checked.
        QTest::qWait(200);
        EXPECT_TRUE(messages.asked.empty()) << "the global key was not taken:" << said();
    }

    // The browser on a page titled `title`, once its window is the active
    // one and its user name's field has the focus.
    ::testing::AssertionResult openPage(const std::string& title)
    {
        browser.emplace(page->url(title), page->folder());
        const bool ready = eventually(
            [&] {
                const std::optional<platform::WindowFacts> now = active->current();
                return now && now->title.find(title) != std::string::npos && page->count("focused") > 0;
            },
            60000);
        if (ready)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "waited for chromium's window \"" << title
               << "\" active with its field focused; active: " << activeSaid() << "; the page said:" << page->said()
               << "; chromium said: " << run("tail -5 " + page->folder() + "/chromium.log 2>&1");
    }

    std::string activeSaid()
    {
        const std::optional<platform::WindowFacts> now = active->current();
        return now ? "\"" + now->title + "\"" : std::string("no window");
    }
    // Each prompt the window asked goes on its own indented line. " nothing" is returned when
    // there were none, so messages read "KARVEL said: nothing".
    std::string said() const
    {
        std::string all;
        for (const auto& asked : messages.asked)
            all += "\n  " + asked.prompt.toStdString();
        return all.empty() ? " nothing" : all;
    }

    // The é makes the user name multi-byte in UTF-8.
    const std::string user = "prénom.nom@exemple.fr";
    // AltGr characters of the French layout, and accents.
    const std::string secret = "Mot€de@passe ç{#}|~";
    // These are optional so that SetUp can check its preconditions before starting the page.
    // browser is created by openPage and reset in TearDown.
    std::optional<LoginPage> page;
    std::optional<Browser> browser;
    std::optional<platform::X11ActiveWindow> active;
};

// The title contains "Banque Exemple", so the global key must pick that record over "Autre site".
// The page reports its fields as hex, which is why they are compared with hexOf.
TEST_F(AutoTypeX11Test, TheGlobalKeyTypesTheRecordTheBrowsersTitleNames)
{
    startKarvel({{"Banque Exemple", "banque.exemple.test", user, secret, ""},
                 {"Autre site", "autre.test", "personne", "rien", ""}});
    ASSERT_TRUE(openPage("Connexion — Banque Exemple"));
    run("xdotool key ctrl+alt+a");
    const auto sent = page->submitted(20000);
    ASSERT_TRUE(sent) << "waited for the page to receive the login after Ctrl+Alt+A; the page said:" << page->said()
                      << "\nKARVEL said:" << said();
    EXPECT_EQ(sent->first, hexOf(user)) << "the page said:" << page->said();
    EXPECT_EQ(sent->second, hexOf(secret)) << "the page said:" << page->said();
}

// The title names neither record, so the chooser opens. A 50 ms timer watches for it as the active
// modal widget, stops itself so that it answers only once, types "banque" and presses Return. The
// chosen record must then arrive in the page.
TEST_F(AutoTypeX11Test, ATitleThatNamesNoRecordOpensTheChooserAndTheChoiceIsTyped)
{
    startKarvel({{"Banque Exemple", "banque.exemple.test", user, secret, ""},
                 {"Autre site", "autre.test", "personne", "rien", ""}});
    ASSERT_TRUE(openPage("Page sans nom"));
    bool opened = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* chooser = qobject_cast<main_window::RecordChooser*>(QApplication::activeModalWidget());
        if (!chooser)
            return;
        watch.stop();
        opened = true;
        QTest::keyClicks(chooser->controls().queryField, "banque");
        QTest::keyClick(chooser->controls().queryField, Qt::Key_Return);
    });
    watch.start(50);
    run("xdotool key ctrl+alt+a");
    const auto sent = page->submitted(30000);
    ASSERT_TRUE(sent) << "waited for the chooser, then for the login in the page; the chooser "
                      << (opened ? "was answered" : "never opened") << "; the page said:" << page->said()
                      << "\nKARVEL said:" << said() << "\nactive: " << activeSaid();
    EXPECT_EQ(sent->first, hexOf(user)) << "the page said:" << page->said();
    EXPECT_EQ(sent->second, hexOf(secret)) << "the page said:" << page->said();
}

// The template pauses 1500 ms between the user name and the password. Once the user name has
// reached the page, activation is moved to another window during that pause. Exactly one notice
// must say the typing stopped, and neither the password nor a submission may reach the page.
TEST_F(AutoTypeX11Test, TheActivationMovedDuringAPauseStopsBeforeThePassword)
{
    startKarvel({{"Banque Exemple", "banque.exemple.test", user, secret,
                  "Saisie automatique : {USERNAME}{TAB}{DELAY 1500}{PASSWORD}{ENTER}"}});
    // A window of the test's own, used as the target when activation is moved away from chromium.
    QWidget other;
    other.setWindowTitle(QStringLiteral("Autre fenêtre"));
    other.resize(300, 100);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    ASSERT_TRUE(openPage("Connexion — Banque Exemple"));
    run("xdotool key ctrl+alt+a");
    ASSERT_TRUE(eventually([&] { return page->lastInput("user") == hexOf(user); }, 20000))
        << "waited for the user name in the page; the page said:" << page->said() << "\nKARVEL said:" << said();
    // The widget's winId serves as the X window id that xdotool activates.
    run("xdotool windowactivate " + std::to_string(other.winId()) + " 2>&1");
    ASSERT_TRUE(eventually([&] { return messages.notices == 1; }, 10000))
        << "waited for the notice that the typing stopped; KARVEL said:" << said() << "\nactive: " << activeSaid();
    EXPECT_TRUE(said().find("s'est arrêtée") != std::string::npos) << said();
    // Waits one more second so that any key still coming would reach the page before it is checked
    // for a password.
    QTest::qWait(1000);
    EXPECT_EQ(page->lastInput("password"), std::nullopt) << "the password arrived; the page said:" << page->said();
    EXPECT_EQ(page->count("submitted"), 0U) << page->said();
}

} // namespace

// Passes session to runUnderX11, whose result becomes the exit code.
int main(int argc, char** argv)
{
    return runUnderX11(argc, argv, session);
}
