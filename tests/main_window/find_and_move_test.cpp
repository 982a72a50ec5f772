// SPDX-License-Identifier: GPL-3.0-or-later
// Finding a site among many, moving between records by keyboard, and the
// one-time codes: additions reached by keys and menus only.
#include <QAccessible>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "main_window/find_window.h"
#include "main_window/navigation_bar.h"
#include "main_window_fixture.h"
#include "platform/widgets/qt_secret_clipboard.h"

using namespace karvel;
using namespace karvel::testing;
using namespace std::chrono_literals;

namespace {

// Put into the first record's notes in the Ctrl+T test, where the clock is fixed, so the code it
// yields there is known in advance.
constexpr const char* RfcSecret = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"; // RFC 6238's SHA-1 seed

// Each test builds its register on disk through start and then drives the window by keys: the
// search window through find, and the right-click menu through windowMenuOffers. The register, the
// window and the file are the fixture's own members.
class FindAndMoveTest : public MainWindowTest {
public:
    // A register of these records, its window shown and active.
    void start(const std::vector<SiteRecord>& records,
               std::chrono::milliseconds locksWhenIdleFor = std::chrono::minutes(10))
    {
        file = folder.path("karvel1/site.mdb");
        {
            // The braces end created's life before the file is read back, so the window works on
            // the register as reread from disk and unlocked with the same password.
            SiteRegister created = SiteRegister::create(file, password("pw"), fastKdf());
            for (const SiteRecord& record : records)
                created.add(record);
        }
        // The window is built over this register, so the tests drop form before reg.
        reg.emplace(LockedRegister::read(file).unlock(password("pw")));
        main_window::MainWindowServices made = services(program);
        made.locksWhenIdleFor = locksWhenIdleFor;
        form = std::make_unique<main_window::MainWindow>(*reg, made);
        form->showAtStart();
        // Activating the window and flushing pending events lets key presses reach its focused
        // widget and its shortcuts.
        QApplication::setActiveWindow(form.get());
        QCoreApplication::processEvents();
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form.get(), key, modifiers);
    }
    // Ctrl+F, with `inside` run in the search window once it is open.
    void find(const std::function<void(main_window::FindWindow&)>& inside)
    {
        // Ctrl+F opens a modal window whose own event loop runs this zero-delay timer, so inside
        // runs while the search window is open. If no window opens, the timer has not fired by the
        // time key returns, and opened stays false.
        bool opened = false;
        QTimer::singleShot(0, [&] {
            auto* window = qobject_cast<main_window::FindWindow*>(QApplication::activeModalWidget());
            ASSERT_NE(window, nullptr) << "no search window";
            opened = true;
            inside(*window);
        });
        key(Qt::Key_F, Qt::ControlModifier);
        EXPECT_TRUE(opened);
        // Reaching here means the window has closed; inside closes it by Return, Escape or reject,
        // and the lock test leaves that to the lock.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the search window stays open";
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == form.get(); }, 2000))
            << "the window is active again";
    }
    QString shownSite() const { return ui().siteField->text(); }
    QString announced() const
    {
        // The navigation bar's accessible value: the text a screen reader is given for the record
        // reached.
        return QAccessible::queryAccessibleInterface(ui().navigationBar)->text(QAccessible::Value);
    }
    // Whether the window's menu offers `entry`, enabled.
    bool windowMenuOffers(const QString& entry)
    {
        std::optional<bool> enabled;
        // Queued before the right-click, it runs once the menu is open, reads the entry and then
        // closes the menu so the test goes on.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction* action : menu->actions())
                if (action->text() == entry)
                    enabled = action->isEnabled();
            menu->close();
        });
        QWidget* focus = QApplication::focusWidget();
        rightClick(form.get(), QPoint(5, 5));
        QApplication::setActiveWindow(form.get()); // offscreen, a closed menu leaves none active
        if (focus)
            focus->setFocus();
        EXPECT_TRUE(enabled.has_value()) << "no entry " << entry.toStdString();
        return enabled.value_or(false);
    }
};

SiteRecord record(const char* site, const char* address, const char* name, const char* pass, const char* notes)
{
    return {site, address, name, pass, notes};
}

// Chosen so that searches tell fields apart: every address contains "e.example", "crème" is both
// in the third site's name and the bank's password, and the bank's user name carries an accent.
const std::vector<SiteRecord> someSites = {
    record("Agence", "agence.example", "anne", "a", "contrat"),
    record("banque", "https://banque.example", "Zoé", "crème", "compte joint"),
    record("Crème de la crème", "creme.example", "chef", "c", "la pâtisserie"),
};

TEST_F(FindAndMoveTest, TheSearchFollowsTheTypingAndEnterReachesTheRecord)
{
    start(someSites);
    ASSERT_EQ(shownSite(), QStringLiteral("Agence"));
    find([](main_window::FindWindow& window) {
        EXPECT_EQ(window.matchList()->model()->rowCount(), 3) << "every site before anything is typed";
        QTest::keyClicks(window.queryField(), "CREME");
        // Typed in capitals and without an accent, CREME still finds the third site, so the search
        // ignores case and accents; the bank is left out, so passwords are not searched.
        EXPECT_EQ(window.matchList()->model()->rowCount(), 1) << "not the bank, whose password holds it";
        EXPECT_EQ(window.matchList()->model()->index(0, 0).data().toString(), QStringLiteral("Crème de la crème"));
        EXPECT_EQ(window.countLabel()->text(), QStringLiteral("1 site trouvé"));
        window.queryField()->clear();
        QTest::keyClicks(window.queryField(), "zoe");
        EXPECT_EQ(window.matchList()->model()->index(0, 2).data().toString(), QStringLiteral("Zoé"));
        QTest::keyClick(window.queryField(), Qt::Key_Return);
    });
    EXPECT_EQ(shownSite(), QStringLiteral("banque"));
    EXPECT_EQ(ui().siteList->currentIndex().row(), 1) << "the list follows";
}

TEST_F(FindAndMoveTest, EscapeReachesNothingAndTheArrowsChooseAmongMatches)
{
    start(someSites);
    find([](main_window::FindWindow& window) {
        QTest::keyClicks(window.queryField(), "e.example");
        QTest::keyClick(window.queryField(), Qt::Key_Escape);
    });
    EXPECT_EQ(shownSite(), QStringLiteral("Agence"));
    find([](main_window::FindWindow& window) {
        QTest::keyClicks(window.queryField(), "e.example");
        EXPECT_EQ(window.countLabel()->text(), QStringLiteral("3 sites trouvés"));
        // The first match starts current, so two presses of Down reach the third site, which
        // Return then opens.
        QTest::keyClick(window.queryField(), Qt::Key_Down);
        QTest::keyClick(window.queryField(), Qt::Key_Down);
        QTest::keyClick(window.queryField(), Qt::Key_Return);
    });
    EXPECT_EQ(shownSite(), QStringLiteral("Crème de la crème"));
    find([](main_window::FindWindow& window) {
        QTableView* list = window.matchList();
        const QRect second = list->visualRect(list->model()->index(1, 0));
        // The view takes a double-click on the row its press chose.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second.center());
        // If the double-click did nothing, the window is still open; reject closes it so find can
        // return and report.
        if (window.isVisible()) {
            ADD_FAILURE() << "the double-click chose nothing";
            window.reject();
        }
    });
    EXPECT_EQ(shownSite(), QStringLiteral("banque")) << "a double-click chooses too";
}

// What is being typed is written back before the move, as for a press in
// the list.
TEST_F(FindAndMoveTest, ARecordReachedBySearchOrKeyWritesBackWhatWasTyped)
{
    // Each way of leaving the first record while its fields are open, run in turn against a fresh
    // register.
    const struct {
        const char* how;
        std::function<void(FindAndMoveTest&)> move;
    } moves[] = {
        {"search",
         [](FindAndMoveTest& test) {
             test.find([](main_window::FindWindow& window) {
                 QTest::keyClicks(window.queryField(), "banque");
                 QTest::keyClick(window.queryField(), Qt::Key_Return);
             });
         }},
        {"Alt+Page Down", [](FindAndMoveTest& test) { test.key(Qt::Key_PageDown, Qt::AltModifier); }},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.how);
        start(someSites);
        // Opens the fields for editing; the text typed next goes after the user name "anne".
        QTest::mouseClick(ui().modifyButton, Qt::LeftButton);
        ui().userNameField->setFocus();
        QTest::keyClicks(ui().userNameField, "-typed");
        m.move(*this);
        EXPECT_EQ(shownSite(), QStringLiteral("banque"));
        // Reread from the file, so the write-back is proved to have reached the disk and not only
        // the window.
        const auto onDisk = LockedRegister::read(file).unlock(password("pw"));
        EXPECT_EQ(onDisk.table().read(onDisk.table().bookmarkAt(0)).Nom, "anne-typed");
        // The window goes before the register it was built over, then the file, so the next start
        // writes a new register at the same path.
        form.reset();
        reg.reset();
        std::filesystem::remove(file);
    }
}

TEST_F(FindAndMoveTest, TheBarsMovesByKeyAnnounceTheRecordReached)
{
    start({record("un", "", "", "", ""), record("deux", "", "", "", ""), record("trois", "", "", "", "")});
    EXPECT_EQ(announced(), QStringLiteral("un"));
    // Alt with End, Home, Page Up and Page Down. Page Up on the first record and Page Down on the
    // last stay put, and the announced text still names the record shown.
    const struct {
        Qt::Key key;
        const char* reached;
    } moves[] = {
        {Qt::Key_End, "trois"},     {Qt::Key_PageUp, "deux"},    {Qt::Key_Home, "un"},        {Qt::Key_PageUp, "un"},
        {Qt::Key_PageDown, "deux"}, {Qt::Key_PageDown, "trois"}, {Qt::Key_PageDown, "trois"},
    };
    // From an open field too: none of them takes these keys for itself.
    QTest::mouseClick(ui().modifyButton, Qt::LeftButton);
    ui().notesField->setFocus();
    for (const auto& move : moves) {
        key(move.key, Qt::AltModifier);
        EXPECT_EQ(shownSite(), QString::fromUtf8(move.reached)) << move.key;
        EXPECT_EQ(announced(), QString::fromUtf8(move.reached)) << move.key;
    }
    // Moving between records keeps the focus in the notes field.
    EXPECT_EQ(QApplication::focusWidget(), ui().notesField);
}

TEST_F(FindAndMoveTest, ALockClosesTheSearchAndLetsGoOfIt)
{
    // Locks after 300 ms idle; typing one letter and then nothing lets it lock while the search is
    // open.
    start(someSites, 300ms);
    find([](main_window::FindWindow& window) { QTest::keyClicks(window.queryField(), "a"); });
    EXPECT_TRUE(form->isLocked());
    EXPECT_EQ(passwords.asked, (std::vector<std::string>{"unlock"}));
    EXPECT_EQ(shownSite(), QString());
    EXPECT_FALSE(windowMenuOffers(QStringLiteral("Rechercher...")));
}

TEST_F(FindAndMoveTest, CtrlTCopiesTheOneTimeCodeOfTheNotesShown)
{
    // A fixed clock, 59 seconds after the epoch, so the one-time code is the same on every run.
    timeOfDay = std::chrono::system_clock::time_point(59s);
    // One record whose notes hold a one-time code link after other text, one with no code, and one
    // whose secret holds characters outside base 32.
    start(
        {record("avec", "", "", "",
                ("Compte pro\nTOTP : otpauth://totp/Ex:anne?secret=" + std::string(RfcSecret) + "&issuer=Ex").c_str()),
         record("sans", "", "", "", "rien"), record("abîmé", "", "", "", "otpauth://totp/x?secret=1234!&digits=6")});
    QGuiApplication::clipboard()->setText(QStringLiteral("avant"));

    EXPECT_TRUE(windowMenuOffers(QStringLiteral("Copier le code à usage unique")));
    key(Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("287082"));
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    // The copy carries the password-manager hint format with the value "secret".
    EXPECT_TRUE(copied && copied->data(QString::fromLatin1(platform::PasswordManagerHint)) == "secret")
        << "marked for clipboard managers, as the password is";
    EXPECT_TRUE(messages.asked.empty());

    QGuiApplication::clipboard()->setText(QStringLiteral("avant"));
    // On to "sans", whose notes hold no code; the entry stays enabled so that Ctrl+T can say why
    // nothing is copied.
    key(Qt::Key_PageDown, Qt::AltModifier);
    EXPECT_TRUE(windowMenuOffers(QStringLiteral("Copier le code à usage unique"))) << "offered, to say how";
    key(Qt::Key_T, Qt::ControlModifier);
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_TRUE(messages.asked[0].prompt.contains(QStringLiteral("ne contiennent pas de code")))
        << messages.asked[0].prompt.toStdString();

    key(Qt::Key_PageDown, Qt::AltModifier);
    EXPECT_TRUE(windowMenuOffers(QStringLiteral("Copier le code à usage unique"))) << "said why once chosen";
    key(Qt::Key_T, Qt::ControlModifier);
    ASSERT_EQ(messages.asked.size(), 2u);
    EXPECT_TRUE(messages.asked[1].prompt.contains(QStringLiteral("base 32"))) << messages.asked[1].prompt.toStdString();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("avant")) << "nothing copied";
}

} // namespace
