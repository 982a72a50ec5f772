// SPDX-License-Identifier: GPL-3.0-or-later
// Auto-type over stand-ins of the desktop: what the window asks the typer
// to type, into which window, with which checks, and what it says when it
// cannot or stops.
#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "main_window/record_chooser.h"
#include "main_window_fixture.h"
#include "site_register/one_time_code.h"
#include "support/x11_session.h"

using namespace karvel;
using namespace karvel::testing;
using namespace std::chrono_literals;

namespace {

using Typed = StandInDesktop::Typed;
using Steps = std::vector<Typed>;

// Tests auto-type from the main window against StandInDesktop, which records the windows,
// activations, checks and steps typed. start builds a fresh register of four sites, opens the
// window and sets which desktop window was active before. Typing is then triggered by
// Ctrl+Shift+V, a context menu or the desktop's global key. typedOnceThere waits for the expected
// steps, then reads everything typed so far; the list grows across requests, so expected sequences
// are extended rather than replaced. said and saidOnce gather the boxes and notices for failure
// output and for checking that a message appeared exactly once.
constexpr const char* CodeNotes = "TOTP : GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ\n"
                                  "Saisie automatique : {USERNAME}{ENTER}{DELAY 30}{TOTP}{ENTER}";

// The order matters: Agence is the first record, the one shown after start and row 0 of the list.
// Courrier's notes add a one-time code after a pause, and Lent's pause leaves time for a second
// request.
const std::vector<SiteRecord> sites = {
    {"Agence", "agence.example", "anne", "Mot-de-passe é€", "contrat"},
    {"banque", "https://www.banque.example/login", "Zoé", "crème@€", "compte joint"},
    {"Courrier", "courrier.example", "chef", "c", CodeNotes},
    {"Lent", "lent.example", "lou", "l", "Saisie automatique : {USERNAME}{DELAY 400}{PASSWORD}"},
};

// The steps the tests expect for a record whose notes give no sequence: user name, Tab, password,
// Enter.
Steps login(const std::string& name, const std::string& password)
{
    return {StandInDesktop::text(name), StandInDesktop::tab(), StandInDesktop::text(password), StandInDesktop::enter()};
}

class AutoTypeTest : public MainWindowTest {
public:
    const platform::WindowFacts browser = StandInDesktop::window(0x4200001, "Connexion - Chromium");
    const platform::WindowFacts bank = StandInDesktop::window(0x4200002, "Espace client — banque.example - Chromium");
    const platform::WindowFacts elsewhere = StandInDesktop::window(0x4400001, "Terminal");
    const platform::WindowFacts ours = StandInDesktop::window(0x6600001, "KARVEL", true);

    // The register of `sites`, its window shown and active; `before` the
    // window the user was in just before.
    void start(std::optional<platform::WindowFacts> before,
               platform::TypingSupport support = platform::TypingSupport::Possible)
    {
        typingSupport = support;
        desktop.windows = {browser, bank, elsewhere, ours};
        desktop.setActive(std::move(before));
        // A new file name on each call lets one test call start several times without reopening an
        // earlier register.
        file = folder.path("karvel1/site" + std::to_string(++started_) + ".mdb"); // one per case of a table
        {
            SiteRegister created = SiteRegister::create(file, password("pw"), fastKdf());
            for (const SiteRecord& record : sites)
                created.add(record);
        }
        reg.emplace(LockedRegister::read(file).unlock(password("pw")));
        form = std::make_unique<main_window::MainWindow>(*reg, services(program));
        form->showAtStart();
        // Making the form the active window lets the key clicks and the window's own focus
        // handling reach it.
        QApplication::setActiveWindow(form.get());
        QCoreApplication::processEvents();
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        // The key goes to the focused widget, or to the form itself when nothing has focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form.get(), key, modifiers);
    }
    void autoTypeKey() { key(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier); }
    void showSite(const char* site)
    {
        // The site must be one of the four in sites. The loop steps from the first record until
        // the site field shows that name.
        for (form->recordSource().MoveFirst(); ui().siteField->text() != QString::fromUtf8(site);)
            form->recordSource().MoveNext();
    }
    // Waits until `steps` were typed, then a moment for anything after.
    Steps typedOnceThere(std::size_t steps)
    {
        eventually([&] { return desktop.typed().size() >= steps; }, 3000);
        // The extra 100 ms gives any unwanted step time to appear before the list is returned.
        QTest::qWait(100);
        return desktop.typed();
    }
    // The boxes and notices said, as one text, for failures.
    std::string said() const
    {
        std::string all;
        for (const auto& asked : messages.asked)
            all += "\n  [" + asked.title.toStdString() + "] " + asked.prompt.toStdString();
        // " nothing" keeps the failure output readable when no box or notice was shown.
        return all.empty() ? " nothing" : all;
    }
    bool saidOnce(const char* words) const
    {
        int times = 0;
        for (const auto& asked : messages.asked)
            times += asked.prompt.contains(QString::fromUtf8(words));
        return times == 1;
    }
    int started_ = 0;

    // Runs `inside` in the chooser once it is open.
    void inChooser(const std::function<void(main_window::RecordChooser&)>& inside, bool& opened)
    {
        // A zero-delay timer runs once the event loop turns again, which is inside the chooser's
        // modal loop opened by the global key. opened is captured by reference, so it must outlive
        // the press.
        QTimer::singleShot(0, [&opened, inside] {
            auto* chooser = qobject_cast<main_window::RecordChooser*>(QApplication::activeModalWidget());
            ASSERT_NE(chooser, nullptr) << "no chooser";
            opened = true;
            inside(*chooser);
        });
    }
};

TEST_F(AutoTypeTest, TheRecordShownGoesIntoTheWindowBeforeByKeyAndByEachMenu)
{
    start(browser);
    autoTypeKey();
    EXPECT_EQ(typedOnceThere(4), login("anne", "Mot-de-passe é€")) << said();
    // The window the user came from is activated exactly once, before typing starts.
    EXPECT_EQ(desktop.activated(), std::vector<std::uint32_t>{browser.id}) << "made active again first";
    // Four checks for four steps: the target window is confirmed before each keystroke group.
    EXPECT_EQ(desktop.checks(), 4) << "the target checked before each step";
    EXPECT_TRUE(messages.asked.empty()) << said();

    // The window's menu, the record shown.
    showSite("banque");
    chooseFromNextMenu(QStringLiteral("Saisie automatique"));
    rightClick(form.get(), QPoint(5, 5));
    Steps expected = login("anne", "Mot-de-passe é€");
    // typed() keeps all earlier steps, so the new login is appended to what was already expected.
    for (const Typed& step : login("Zoé", "crème@€"))
        expected.push_back(step);
    EXPECT_EQ(typedOnceThere(8), expected);

    // A row of the list: that row's record, whatever is shown.
    QTest::mouseClick(ui().listButton, Qt::LeftButton);
    chooseFromNextMenu(QStringLiteral("Saisie automatique"));
    // The context menu opens on row 0, Agence, while banque is shown. The row's record is typed,
    // and the record shown stays banque.
    emit ui().siteList->customContextMenuRequested(
        ui().siteList->visualRect(ui().siteList->model()->index(0, 0)).center());
    for (const Typed& step : login("anne", "Mot-de-passe é€"))
        expected.push_back(step);
    EXPECT_EQ(typedOnceThere(12), expected);
    EXPECT_EQ(ui().siteField->text(), QStringLiteral("banque"));
}

TEST_F(AutoTypeTest, TheNotesSequenceTypesTheOneTimeCodeAfterItsPause)
{
    // A fixed time makes the one-time code predictable. The same instant is passed to oneTimeCode
    // below to compute the expected code.
    timeOfDay = std::chrono::system_clock::time_point(std::chrono::seconds(1'765'000'000));
    start(browser);
    showSite("Courrier");
    autoTypeKey();
    const std::string code = oneTimeCode(*oneTimeCodeIn(CodeNotes), std::chrono::sys_seconds(1'765'000'000s));
    const Steps expected{StandInDesktop::text("chef"), StandInDesktop::enter(), StandInDesktop::text(code),
                         StandInDesktop::enter()};
    EXPECT_EQ(typedOnceThere(4), expected) << said();
    // The DELAY in Courrier's sequence splits the typing in two: the steps before the pause and
    // the steps after it.
    EXPECT_EQ(desktop.typings(), 2) << "the pause between two typings";
    EXPECT_EQ(desktop.checks(), 4);
}

TEST_F(AutoTypeTest, WithoutAnotherWindowBeforeKarvelItSaysWhatToDoAndTypesNothing)
{
    // Two cases: no earlier window at all, and KARVEL's own window as the earlier one. Both must
    // refuse with the same advice.
    for (const std::optional<platform::WindowFacts>& before : {std::optional<platform::WindowFacts>(), {ours}}) {
        messages.asked.clear();
        start(before);
        autoTypeKey();
        QTest::qWait(50);
        EXPECT_TRUE(saidOnce("allez d'abord dans la fenêtre")) << said();
        EXPECT_TRUE(desktop.typed().empty());
        EXPECT_TRUE(desktop.activated().empty()) << "KARVEL's own window is never a target";
        // Dropping the form lets the next start build a new window without the old one still
        // present.
        form.reset();
    }
}

// The activation moves to another window during the typing: nothing more
// is typed, and the user is told.
TEST_F(AutoTypeTest, TheActivationMovedStopsTheTypingWithANotice)
{
    const struct {
        const char* site;
        std::size_t movedAfter;
        Steps typed;
    } cases[] = {
        {"Agence", 1, {StandInDesktop::text("anne")}},
        {"Courrier", 2, {StandInDesktop::text("chef"), StandInDesktop::enter()}}, // during the pause
    };
    for (const auto& c : cases) {
        desktop.forgetWhatWasTyped();
        messages.asked.clear();
        start(browser);
        showSite(c.site);
        // afterStep runs with the number of steps typed so far. Moving the activation to Terminal
        // at that count must stop all further typing.
        desktop.afterStep = [&](std::size_t typed) {
            if (typed == c.movedAfter)
                desktop.setActive(elsewhere);
        };
        autoTypeKey();
        ASSERT_TRUE(eventually([&] { return messages.notices == 1; })) << c.site << ":" << said();
        EXPECT_TRUE(saidOnce("La saisie automatique s'est arrêtée : la fenêtre « Connexion - Chromium »")) << said();
        // The wait lets any step typed after the move show up before typed() is compared.
        QTest::qWait(100);
        EXPECT_EQ(desktop.typed(), c.typed) << c.site;
        messages.notices = 0;
        form.reset();
    }
}

TEST_F(AutoTypeTest, ASequenceThatCannotBeTypedTypesNothingAndSaysWhy)
{
    const struct {
        const char* notes;
        const char* said;
    } cases[] = {
        {"Saisie automatique : {USERNAME}{TAB}{MOTDEPASSE}{ENTER}", "« {MOTDEPASSE} » n'est pas un mot"},
        {"Saisie automatique : {USERNAME}{TAB", "l'accolade de « {TAB » n'est pas refermée"},
        {"Saisie automatique : {DELAY 60000}{PASSWORD}", "« {DELAY 60000} » doit donner une attente"},
        {"Saisie automatique : {USERNAME}{TOTP}", "demande {TOTP}, mais les notes"},
        {"Saisie automatique : {PASSWORD}{TOTP}\nTOTP : 0189", "n'a pas pu être calculé"},
    };
    start(browser);
    for (const auto& c : cases) {
        messages.asked.clear();
        // Modify puts the record into editing, so the notes typed into the field are used for the
        // sequence without being saved.
        QTest::mouseClick(ui().modifyButton, Qt::LeftButton);
        ui().notesField->setPlainText(QString::fromUtf8(c.notes));
        ui().notesField->document()->setModified(true); // as typed
        autoTypeKey();
        QTest::qWait(50);
        EXPECT_TRUE(saidOnce(c.said)) << c.notes << ":" << said();
        EXPECT_TRUE(desktop.typed().empty()) << c.notes;
        EXPECT_TRUE(desktop.activated().empty()) << c.notes;
    }

    // No user name nor password, and no sequence of the notes: an empty
    // form is not sent.
    messages.asked.clear();
    // With the user name, the password and the sequence all absent, there is nothing to type, and
    // the request is refused with a message.
    ui().userNameField->clear();
    ui().passwordField->clear();
    ui().notesField->setPlainText(QStringLiteral("rien"));
    autoTypeKey();
    QTest::qWait(50);
    EXPECT_TRUE(saidOnce("il n'y a rien à saisir")) << said();
    EXPECT_TRUE(desktop.typed().empty());
}

TEST_F(AutoTypeTest, ANewRequestWhileOneIsTypingIsLeftAside)
{
    start(browser);
    showSite("Lent");
    autoTypeKey();
    ASSERT_TRUE(eventually([&] { return desktop.typed().size() == 1; }));
    // The second Ctrl+Shift+V and the global key press from the bank window both arrive while
    // Lent's 400 pause is running. Both must be ignored.
    autoTypeKey();
    desktop.setActive(bank);
    desktop.pressGlobalKey();
    desktop.setActive(browser);
    EXPECT_EQ(typedOnceThere(2), (Steps{StandInDesktop::text("lou"), StandInDesktop::text("l")})) << said();
    // After a further 500 wait still only two steps and one activation: the requests left aside
    // never ran later.
    QTest::qWait(500);
    EXPECT_EQ(desktop.typed().size(), 2U) << "one typing, once";
    EXPECT_EQ(desktop.activated().size(), 1U);
}

TEST_F(AutoTypeTest, TheGlobalKeyTypesTheRecordTheActiveTitleNames)
{
    start(elsewhere);
    EXPECT_EQ(desktop.grabbed, platform::defaultGlobalKey());
    // The bank window's title contains banque.example, which selects the banque record even though
    // Agence is shown.
    desktop.setActive(bank);
    desktop.pressGlobalKey();
    EXPECT_EQ(typedOnceThere(4), login("Zoé", "crème@€")) << said();
    EXPECT_EQ(desktop.activated(), std::vector<std::uint32_t>{bank.id});
    EXPECT_EQ(ui().siteField->text(), QStringLiteral("Agence")) << "the window shows what it showed";

    // Never into KARVEL's own windows.
    desktop.setActive(ours);
    desktop.pressGlobalKey();
    EXPECT_TRUE(saidOnce("jamais dans celles de KARVEL")) << said();
    EXPECT_EQ(desktop.typed().size(), 4U);
}

TEST_F(AutoTypeTest, LockedTheGlobalKeyAsksForTheMasterPasswordFirst)
{
    start(elsewhere);
    passwords.unlock = {std::nullopt};
    key(Qt::Key_L, Qt::ControlModifier);
    // Ctrl+L locks the register before the global key is used.
    ASSERT_TRUE(form->isLocked());

    desktop.setActive(bank);
    passwords.unlock = {std::nullopt}; // cancelled: nothing typed
    desktop.pressGlobalKey();
    QTest::qWait(100);
    EXPECT_TRUE(form->isLocked());
    EXPECT_TRUE(desktop.typed().empty());

    passwords.asked.clear();
    passwords.unlock = {"pw"};
    desktop.pressGlobalKey();
    // Only one box is asked, the unlock. Typing continues without the user pressing the key again.
    EXPECT_EQ(passwords.asked, std::vector<std::string>{"unlock"});
    EXPECT_FALSE(form->isLocked());
    EXPECT_EQ(typedOnceThere(4), login("Zoé", "crème@€")) << said();
    // The bank window is activated after the unlock box closes, so the keys go back to where the
    // user was.
    EXPECT_EQ(desktop.activated(), std::vector<std::uint32_t>{bank.id}) << "made active again after the box";
}

TEST_F(AutoTypeTest, ATitleThatNamesNoneOrSeveralOpensTheChooser)
{
    start(elsewhere);
    // None: every record, the query looks through them as Rechercher does.
    desktop.setActive(browser);
    bool opened = false;
    inChooser(
        [](main_window::RecordChooser& chooser) {
            EXPECT_EQ(chooser.controls().matchList->model()->rowCount(), 4);
            EXPECT_TRUE(chooser.controls().introLabel->text().contains(QStringLiteral("Aucun site")));
            QTest::keyClicks(chooser.controls().queryField, "BANQ");
            EXPECT_EQ(chooser.controls().matchList->model()->rowCount(), 1);
            QTest::keyClick(chooser.controls().queryField, Qt::Key_Return);
        },
        opened);
    desktop.pressGlobalKey();
    EXPECT_TRUE(opened);
    EXPECT_EQ(typedOnceThere(4), login("Zoé", "crème@€")) << said();
    EXPECT_EQ(desktop.activated(), std::vector<std::uint32_t>{browser.id}) << "into the window that was active";

    // Several: those the title names; Escape types nothing.
    desktop.windows.push_back(StandInDesktop::window(0x4200009, "Agence et Courrier"));
    desktop.setActive(desktop.windows.back());
    opened = false;
    inChooser(
        [](main_window::RecordChooser& chooser) {
            EXPECT_EQ(chooser.controls().matchList->model()->rowCount(), 2);
            EXPECT_TRUE(chooser.controls().introLabel->text().contains(QStringLiteral("Plusieurs sites")));
            QTest::keyClick(chooser.controls().queryField, Qt::Key_Escape);
        },
        opened);
    desktop.pressGlobalKey();
    EXPECT_TRUE(opened);
    QTest::qWait(100);
    // Escape closes the chooser. The count stays at the four steps typed earlier in this test.
    EXPECT_EQ(desktop.typed().size(), 4U);
}

TEST_F(AutoTypeTest, TheGlobalKeyOfTheSettingsAndWhatKeepsItSaidOnce)
{
    const struct {
        std::optional<std::string> setting;
        platform::GrabResult answer;
        std::string grabbed;
        const char* said; // nothing when empty
    } cases[] = {
        {std::nullopt, platform::GrabResult::Grabbed, "Ctrl+Alt+A", ""},
        {"Super+K", platform::GrabResult::Grabbed, "Super+K", ""},
        {"Ctrl+", platform::GrabResult::Grabbed, "Ctrl+Alt+A", "« Ctrl+ », n'est pas une combinaison"},
        {std::nullopt, platform::GrabResult::Taken, "Ctrl+Alt+A", "Ctrl+Alt+A est déjà prise par un autre programme"},
        {"F9", platform::GrabResult::NoSuchKey, "F9", "n'a pas de quoi faire la combinaison F9"},
    };
    for (const auto& c : cases) {
        desktop.settings.clear();
        if (c.setting)
            desktop.settings["SaisieAutomatique/ToucheGlobale"] = *c.setting;
        desktop.grabAnswer = c.answer;
        messages.asked.clear();
        start(elsewhere);
        QTest::qWait(50);
        ASSERT_TRUE(desktop.grabbed) << c.grabbed;
        EXPECT_EQ(desktop.grabbed->text(), c.grabbed);
        // An empty said string means that case must show no message at all.
        if (*c.said) {
            EXPECT_TRUE(saidOnce(c.said)) << c.grabbed << ":" << said();
            EXPECT_EQ(messages.notices, 1) << "a notice, not a box to answer";
        } else {
            EXPECT_TRUE(messages.asked.empty()) << said();
        }
        // Waits for four more steps. Whatever happened to the global key, Ctrl+Shift+V still
        // types, and the message count does not grow.
        autoTypeKey(); // Ctrl+Shift+V still types, and says nothing more
        typedOnceThere(desktop.typed().size() + 4);
        EXPECT_EQ(messages.asked.size(), *c.said ? 1U : 0U) << said();
        messages.notices = 0;
        form.reset();
    }
}

TEST_F(AutoTypeTest, WhereKeysCannotBeTypedTheKeyAndTheMenuSaySoOnce)
{
    // Under WaylandWithoutX no global key is registered. Ctrl+Shift+V and the menu both refuse,
    // and the explanation is given only the first time.
    start(browser, platform::TypingSupport::WaylandWithoutX);
    EXPECT_EQ(desktop.globalKeysMade, 0) << "no global key taken";
    autoTypeKey();
    EXPECT_TRUE(saidOnce("Ce bureau Wayland ne laisse aucun programme")) << said();
    autoTypeKey();
    chooseFromNextMenu(QStringLiteral("Saisie automatique"));
    rightClick(form.get(), QPoint(5, 5));
    QTest::qWait(50);
    EXPECT_EQ(messages.asked.size(), 1U) << said();
    EXPECT_TRUE(desktop.typed().empty());
    EXPECT_TRUE(desktop.activated().empty());
}

} // namespace
