// SPDX-License-Identifier: GPL-3.0-or-later
#include "auto_type.h"

#include <algorithm>

#include <QApplication>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTimer>

#include "failure_messages/failure_messages.h"
#include "platform/text.h"
#include "platform/widgets/modal_box.h"
#include "platform/x11/display_connection.h"
#include "previous_window.h"
#include "record_chooser.h"
#include "register_lock.h"
#include "site_register/one_time_code.h"
#include "site_register/title_match.h"
#include "site_register/typing_sequence.h"
#include "typing_thread.h"

namespace karvel::main_window {

namespace {

using platform::TypingSupport;

// The caption of every box and notice auto-type shows, so that each of them reads as coming from
// the same feature.
QString title()
{
    return AutoType::tr("Saisie automatique");
}

} // namespace

// Where typing is not possible, or the X server does not answer, `windows_` and `previous_` stay
// null and no global key is grabbed. `sayIfImpossible` then stops every typing path before it
// reaches them. `globalKeyText_` starts as the default key's text and is replaced by
// `grabGlobalKey`.
AutoType::AutoType(MainWindowServices& services, const MainWindowControls& ui, std::function<std::string()> notes,
                   std::optional<RecordSource>& records, RegisterLock& lock, QWidget* window)
    : QObject(window)
    , services_(services)
    , ui_(ui)
    , notes_(std::move(notes))
    , records_(records)
    , lock_(lock)
    , window_(window)
    , typing_(new TypingThread(services.autoType, this))
    , globalKeyText_(platform::toQt(platform::defaultGlobalKey().text()))
{
    // Only a lock matters here: the chooser and its search must drop the records, while an unlock
    // changes nothing.
    connect(&lock_, &RegisterLock::lockChanged, this, [this] {
        if (lock_.isLocked())
            forgetChoice();
    });
    if (services_.autoType.support != TypingSupport::Possible)
        return;
    try {
        windows_ = services_.autoType.activeWindow();
        // `PreviousWindow` keeps a reference to `*windows_`, which is why the destructor deletes
        // it before `windows_` goes.
        previous_ = new PreviousWindow(*windows_, services_.autoType.followActiveWindowEvery, this);
    } catch (const platform::X11Error&) {
        // Said when the user asks for a typing.
        unreachable_ = std::current_exception();
        return;
    }
    // The key is grabbed only once the active window could be read, so a press never reaches a
    // null `windows_`.
    grabGlobalKey();
}

// The previous window's watch reads the active window, which goes first.
AutoType::~AutoType()
{
    delete previous_;
}

// True while the typing thread still has a login to type.
bool AutoType::typing() const
{
    return typing_->busy();
}

// Where keys cannot be typed at all, said once, rather than nothing
// happening silently.
bool AutoType::sayIfImpossible()
{
    // Returns false only when keys can be typed and the X server was reached. Otherwise it returns
    // true on every call, but only the first call shows a box.
    if (services_.autoType.support == TypingSupport::Possible && !unreachable_)
        return false;
    if (toldImpossible_)
        return true;
    toldImpossible_ = true;
    // An X server that did not answer takes precedence over the support kind: the box gives that
    // error's own text.
    if (unreachable_) {
        sayFailure(failure_messages::typingFailed(unreachable_));
        return true;
    }
    QString why;
    switch (services_.autoType.support) {
    case TypingSupport::WaylandWithoutX:
        why = tr("Ce bureau Wayland ne laisse aucun programme taper dans les fenêtres des autres : la saisie "
                 "automatique n'y est pas possible.");
        break;
    case TypingSupport::NoExtension:
        why = tr("Le serveur X de ce bureau n'a pas les extensions XTest et XKB : la saisie automatique n'y est pas "
                 "possible.");
        break;
    case TypingSupport::NoXServer:
    case TypingSupport::Possible:
        why = tr("KARVEL ne joint aucun serveur X dans cette session : la saisie automatique n'y est pas possible.");
        break;
    }
    // Each reason ends with the same fallback: the copying shortcuts of the main window.
    services_.messages.show(why + tr("\n\nCopiez plutôt le nom (Ctrl+B) et le mot de passe (Ctrl+C)."),
                            platform::MsgBox::Information, title());
    return true;
}

// The key chosen in the settings file, or Ctrl+Alt+A. What keeps it from
// being taken is said once, as the window appears.
void AutoType::grabGlobalKey()
{
    // The problems found are gathered into one text, separated by blank lines, and shown as a
    // single notice. For example, an unreadable setting followed by a taken key gives two
    // paragraphs, and each paragraph about the key ends with `choose`.
    QString problem;
    platform::KeyCombination combination = platform::defaultGlobalKey();
    const std::shared_ptr<const platform::Settings> settings = services_.autoType.settings;
    const QString place = settings ? platform::displayText(settings->place()) : QString();
    // With no settings, or no value for the setting, the default key is kept and nothing is said.
    if (const std::optional<std::string> chosen = settings ? settings->value(GlobalKeySetting) : std::nullopt) {
        if (const std::optional<platform::KeyCombination> parsed = platform::KeyCombination::parse(*chosen)) {
            combination = *parsed;
        } else {
            // `combination` still holds the default here, so %4 names the key that is tried
            // instead.
            problem = tr("Le réglage %1 de %2, « %3 », n'est pas une combinaison de touches que KARVEL comprend "
                         "(par exemple Ctrl+Alt+A, Super+K ou F9) : KARVEL prend %4 à la place.")
                          .arg(QString::fromUtf8(GlobalKeySetting), place, platform::displayText(*chosen),
                               platform::toQt(combination.text()));
        }
    }
    // The key actually tried; the later boxes name it as the way to type from any window.
    globalKeyText_ = platform::toQt(combination.text());
    const QString choose = tr("\n\nUne autre combinaison se choisit dans %1, à la ligne %2=… (voir le manuel, "
                              "man karvel), puis en redémarrant KARVEL. Ctrl+Maj+V saisit toujours depuis la "
                              "fenêtre de KARVEL.")
                               .arg(place, QString::fromUtf8(GlobalKeySetting));
    try {
        globalKey_ = services_.autoType.globalKey();
        // Each press of the grabbed key runs `typeIntoActiveWindow` through this callback.
        switch (globalKey_->grab(combination, [this] { typeIntoActiveWindow(); })) {
        case platform::GrabResult::Grabbed: break;
        case platform::GrabResult::Taken:
            problem += (problem.isEmpty() ? QString() : QStringLiteral("\n\n"))
                       + tr("La combinaison %1 est déjà prise par un autre programme : KARVEL ne peut pas saisir "
                            "depuis n'importe quelle fenêtre avec elle.")
                             .arg(globalKeyText_)
                       + choose;
            break;
        case platform::GrabResult::NoSuchKey:
            problem += (problem.isEmpty() ? QString() : QStringLiteral("\n\n"))
                       + tr("Le clavier de ce bureau n'a pas de quoi faire la combinaison %1 : KARVEL ne peut pas "
                            "saisir depuis n'importe quelle fenêtre avec elle.")
                             .arg(globalKeyText_)
                       + choose;
            break;
        }
    } catch (const platform::X11Error&) {
        // Assigned rather than appended: an X error replaces any note about the setting.
        problem = failure_messages::typingFailed(std::current_exception());
    }
    // Deferred to the event loop's first turn, so the notice comes once the window is up rather
    // than during construction.
    if (!problem.isEmpty())
        QTimer::singleShot(0, this, [this, problem] { services_.messages.notify(problem, title()); });
}

// The fields are read as they are shown, so values typed but not yet saved are the ones typed into
// the target.
void AutoType::typeShown()
{
    if (lock_.isLocked() || sayIfImpossible())
        return;
    const std::string userName = platform::fromQt(ui_.userNameField->text());
    const std::string password = platform::fromQt(ui_.passwordField->text());
    const std::string notes = notes_();
    typeIntoPrevious({userName, password, notes});
}

// A negative row means no row was hit; the row is turned into a bookmark and the record is read
// from the table.
void AutoType::typeRow(int row)
{
    if (lock_.isLocked() || row < 0 || sayIfImpossible())
        return;
    const SiteTable& table = records_->table();
    const SiteRecord record = table.read(table.bookmarkAt(static_cast<std::size_t>(row)));
    typeIntoPrevious({record.Nom, record.Passe, record.notes});
}

void AutoType::typeIntoPrevious(const TypedLogin::Fields& fields)
{
    // One typing at a time: a request while the thread types, or while the global key's path is
    // under way, is dropped without a word.
    if (typing_->busy() || underWay_)
        return;
    std::optional<platform::WindowFacts> target;
    try {
        // The window the user was in just before KARVEL. There is none until they have been in
        // another window, which is the case the box below explains.
        target = previous_->last();
    } catch (const platform::X11Error&) {
        sayFailure(failure_messages::typingFailed(std::current_exception()));
        return;
    }
    if (!target) {
        services_.messages.show(tr("KARVEL ne sait pas encore dans quelle fenêtre saisir : allez d'abord dans la "
                                   "fenêtre où vous vous connectez (la page de votre navigateur), puis revenez à "
                                   "KARVEL et recommencez.\n\nDepuis cette fenêtre, %1 saisit aussi sans revenir à "
                                   "KARVEL.")
                                    .arg(globalKeyText_),
                                platform::MsgBox::Information, title());
        return;
    }
    typeInto(*target, fields);
}

void AutoType::typeIntoActiveWindow()
{
    if (typing_->busy() || underWay_ || sayIfImpossible())
        return;
    // A box of KARVEL's waits for an answer (the master password's, say):
    // brought to the front rather than a second one opened over it.
    if (QWidget* box = QApplication::activeModalWidget()) {
        box->raise();
        box->activateWindow();
        return;
    }
    // Covers the master password box and the chooser, both modal; the scope guard clears the flag
    // on every return below.
    underWay_ = true;
    const auto done = qScopeGuard([this] { underWay_ = false; });
    std::optional<platform::WindowFacts> target;
    try {
        target = windows_->current();
    } catch (const platform::X11Error&) {
        sayFailure(failure_messages::typingFailed(std::current_exception()));
        return;
    }
    if (!target) {
        services_.messages.show(tr("Aucune fenêtre n'est active : cliquez dans la fenêtre où vous vous connectez, "
                                   "puis appuyez de nouveau sur %1.")
                                    .arg(globalKeyText_),
                                platform::MsgBox::Information, title());
        return;
    }
    // The global key pressed while a KARVEL window is active: nothing is typed and the box points
    // to Ctrl+Shift+V.
    if (platform::ownedByThisProcess(*target)) {
        services_.messages.show(tr("%1 saisit dans la fenêtre d'un autre programme, jamais dans celles de KARVEL. "
                                   "Depuis KARVEL, Ctrl+Maj+V saisit le site affiché dans la fenêtre où vous étiez "
                                   "juste avant.")
                                    .arg(globalKeyText_),
                                platform::MsgBox::Information, title());
        return;
    }
    if (lock_.isLocked()) {
        // Asks for the master password; if that is cancelled or refused the register stays locked
        // and nothing is typed.
        lock_.unlock();
        if (lock_.isLocked())
            return;
    }
    const std::vector<RecordBookmark> named = recordsNamedIn(records_->table(), target->title);
    // Exactly one record named by the title is typed straight away; none or several open the
    // chooser with those that were named.
    const std::optional<RecordBookmark> chosen = named.size() == 1 ? named.front() : choose(target->title, named);
    // A box that closed (the master password's, the chooser) hands the
    // activation back to KARVEL's window a moment later: that request
    // reaches the window manager before the target's, or it would come
    // after it and stop the typing at its first check.
    QGuiApplication::sync();
    // The register may have been locked meanwhile, the record deleted by
    // another instance.
    if (!chosen || lock_.isLocked() || !records_->table().positionOf(*chosen))
        return;
    // Read only after the checks above, so the record is the one that still exists in the current
    // table.
    const SiteRecord record = records_->table().read(*chosen);
    typeInto(*target, {record.Nom, record.Passe, record.notes});
}

// A search is built over the whole table, and only its entries whose bookmark is among `named` are
// shown. `chooser_` and `search_` live only while the modal chooser is open, so a lock during it
// can reach them through `forgetChoice`.
std::optional<RecordBookmark> AutoType::choose(const std::string& windowTitle, const std::vector<RecordBookmark>& named)
{
    search_.emplace(records_->table());
    std::vector<std::size_t> shown;
    for (std::size_t index = 0; index < search_->size(); ++index)
        if (std::find(named.begin(), named.end(), search_->entry(index).bookmark) != named.end())
            shown.push_back(index);
    RecordChooser chooser(*search_, std::move(shown), windowTitle, window_);
    chooser_ = &chooser;
    // The lock may fire during this modal loop; `forgetChoice` then clears the chooser before
    // `chosen()` is read.
    platform::execOver(chooser);
    const std::optional<RecordBookmark> chosen = chooser.chosen();
    chooser_ = nullptr;
    // The search holds record data; dropping it here leaves none of it behind once the choice is
    // made.
    search_.reset();
    return chosen;
}

// A lock leaves nothing of the records in memory, the chooser's included.
void AutoType::forgetChoice()
{
    // `chooser_` is a `QPointer`, so it is null whenever no chooser is open or it has already
    // gone.
    if (chooser_)
        chooser_->forget();
    search_.reset();
}

void AutoType::typeInto(const platform::WindowFacts& target, const TypedLogin::Fields& fields)
{
    // Checked again here, because the previous-window path reaches this point without its own
    // check; nothing is said.
    if (platform::ownedByThisProcess(target))
        return;
    // Tab and Enter alone would send an empty form.
    if (fields.userName.empty() && fields.password.empty() && !typingSequenceIn(fields.notes)) {
        services_.messages.show(tr("Ce site n'a ni nom ni mot de passe : il n'y a rien à saisir."),
                                platform::MsgBox::Information, title());
        return;
    }
    std::unique_ptr<TypedLogin> login;
    try {
        // Building the login checks the whole sequence and computes any one-time code from the
        // time, floored to whole seconds. Each of the three errors below means nothing was typed.
        login = std::make_unique<TypedLogin>(fields, std::chrono::floor<std::chrono::seconds>(services_.now()));
    } catch (const TypingSequenceError& error) {
        sayFailure(failure_messages::typingSequenceRefused(error));
        return;
    } catch (const LoginNotTypable& error) {
        sayFailure(failure_messages::partNotTypable(error.part(), error.reason()));
        return;
    } catch (const OneTimeCodeError& error) {
        sayFailure(tr("Le code à usage unique n'a pas pu être calculé : %1.\n\nRien n'a été saisi.")
                       .arg(failure_messages::oneTimeCodeProblem(error.problem())));
        return;
    }
    // The title is captured by value, since `target` may not outlive this call when the thread
    // reports back.
    typing_->start(target.id, std::move(login),
                   [this, windowTitle = target.title](const TypingOutcome& outcome) { ended(outcome, windowTitle); });
}

void AutoType::ended(const TypingOutcome& outcome, const std::string& windowTitle)
{
    // A typing that finished says nothing. A lost target gets a passing notice; the other outcomes
    // get a Stop box.
    switch (outcome.kind) {
    case TypingOutcome::Kind::Typed: return;
    case TypingOutcome::Kind::TargetLost:
        services_.messages.notify(tr("La saisie automatique s'est arrêtée : la fenêtre « %1 » n'était plus la "
                                     "fenêtre active. Ce qui restait à saisir ne l'a pas été.")
                                      .arg(platform::displayText(windowTitle)),
                                  title());
        return;
    case TypingOutcome::Kind::NotActivated:
        sayFailure(failure_messages::targetNotActivated(outcome.activation, windowTitle));
        return;
    case TypingOutcome::Kind::Failed: sayFailure(failure_messages::typingFailed(outcome.failure)); return;
    }
}

void AutoType::sayFailure(const QString& text)
{
    // Every failure of auto-type shows the same Stop icon under the auto-type caption.
    services_.messages.show(text, platform::MsgBox::Stop, title());
}

} // namespace karvel::main_window
