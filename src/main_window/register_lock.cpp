// SPDX-License-Identifier: GPL-3.0-or-later
#include "register_lock.h"

#include <memory>
#include <new>

#include <QPushButton>
#include <QToolButton>

#include "failure_messages/failure_messages.h"
#include "navigation_bar.h"
#include "platform/busy_lock_wait.h"
#include "record_editor.h"
#include "site_grid.h"
#include "site_register/password_attempts.h"
#include "site_register/unlock_aside.h"

namespace karvel::main_window {

// Holds references to the register, controls, editor, services and the caller's optional record
// source, so each must outlive this object; only the two callbacks are moved in and owned here.
RegisterLock::RegisterLock(SiteRegister& siteRegister, const MainWindowControls& ui, RecordEditor& editor,
                           MainWindowServices& services, std::optional<RecordSource>& records,
                           std::function<void()> dropRecords, std::function<void()> recordsOpened, QObject* parent)
    : QObject(parent)
    , register_(siteRegister)
    , ui_(ui)
    , editor_(editor)
    , services_(services)
    , records_(records)
    , dropRecords_(std::move(dropRecords))
    , recordsOpened_(std::move(recordsOpened))
{
    // A write that meets another instance's lock waits under the busy box,
    // which the user may cancel.
    register_.useLockWait(std::make_shared<platform::BusyLockWait>(
        services_.work, tr("Une autre copie de KARVEL, ou karvel-register-tool, écrit dans le registre : "
                           "KARVEL attend qu'elle ait fini...")));
}

void RegisterLock::openRecords()
{
    // emplace destroys any source already there before building one over the register and editor;
    // recordsOpened_ runs after, once there is a source to show.
    records_.emplace(register_, editor_);
    recordsOpened_();
}

// Lock: what was typed is written first (or the lock does not happen), then
// the records and the key leave memory; the master password brings back
// the same record and the same state of the window.
void RegisterLock::lockOrUnlock()
{
    // While locked, the same action asks for the master password instead of locking again.
    if (locked_) {
        unlock();
        return;
    }
    try {
        // A failed write returns before anything is greyed, saved or dropped, so the window stays
        // unlocked exactly as it was.
        records_->writePending();
    } catch (const RegisterError&) {
        services_.messages.show(failure_messages::unsavedChanges(std::current_exception())
                                    + tr("\n\nKARVEL n'a pas été verrouillé."),
                                platform::MsgBox::Stop);
        return;
    }
    // Cleared so states kept by an earlier lock neither linger nor pile up as duplicate pairs in
    // `enabled`.
    beforeLock_ = {};
    try {
        // Bookmark throws when there is no current record; `current` then stays empty.
        beforeLock_.current = records_->Bookmark();
    } catch (const RegisterError&) {
        // No current record: the first one comes back.
    }
    beforeLock_.fieldsOpen = editor_.fieldsOpen();
    for (QWidget* control : std::initializer_list<QWidget*>{
             ui_.newButton, ui_.saveButton, ui_.deleteButton, ui_.backupButton, ui_.restoreButton, ui_.modifyButton,
             ui_.goButton, ui_.listButton, ui_.navigationBar, ui_.siteList}) {
        // Each control's own state is kept before greying it, so unlock gives back that state and
        // not simply "enabled".
        beforeLock_.enabled.emplace_back(control, control->isEnabled());
        control->setEnabled(false);
    }
    editor_.setFieldsLocked(true);
    // Runs before records_.reset(), so whatever shows the source lets go of it while it still
    // exists.
    dropRecords_();
    records_.reset();
    // An empty record replaces the one shown, so no field keeps its values on screen while locked.
    editor_.show(SiteRecord{});
    register_.lock();
    services_.clipboard.clearOurSecret();
    // Set before unlock(), which returns at once unless locked_ is true; the password is then
    // asked straight away, and a refusal leaves the window locked.
    locked_ = true;
    emit lockChanged();
    unlock();
}

// While locked a control keeps the state it is to have again at unlock.
void RegisterLock::setEnabledUnlessLocked(QWidget* control, bool enabled)
{
    // While locked only the kept pair changes. A control not among the ten kept is not touched at
    // all. E.g. saveButton enabled at lock, then set to false while locked: it comes back disabled
    // at unlock.
    if (locked_) {
        for (auto& [held, wasEnabled] : beforeLock_.enabled)
            if (held == control)
                wasEnabled = enabled;
        return;
    }
    control->setEnabled(enabled);
}

void RegisterLock::unlock()
{
    if (!locked_)
        return;
    try {
        // The register file is read again from disk at each unlock; the shared pointer lets each
        // password try hand the same file to unlockAside.
        const auto file = std::make_shared<LockedRegister>(LockedRegister::read(register_.path()));
        std::optional<SiteRegister> opened = askUntilOpened(
            [this](bool wrong) { return services_.passwords.askToUnlock(wrong); },
            [&](const SecureBytes& password) {
                return unlockAside(services_.work, tr("Vérification du mot de passe..."), file, password);
            });
        // No SiteRegister means the user gave up asking; nothing below runs and every control
        // stays grey.
        if (!opened)
            return; // still locked: Ctrl+L, or the window's menu, asks again
        register_.unlock(std::move(*opened));
    } catch (const UnlockCancelled&) {
        return;
    } catch (const RegisterError&) {
        services_.messages.show(failure_messages::unsavedChanges(std::current_exception()), platform::MsgBox::Stop);
        return;
    }
    // Cleared before openRecords, whose recordsOpened_ callback may look at the lock state.
    locked_ = false;
    openRecords();
    // The kept record is made current again only if the table read at unlock still has it;
    // otherwise the first record stays current.
    if (beforeLock_.current && records_->table().positionOf(*beforeLock_.current))
        records_->setBookmark(*beforeLock_.current);
    for (const auto& [control, enabled] : beforeLock_.enabled)
        control->setEnabled(enabled);
    editor_.setFieldsLocked(!beforeLock_.fieldsOpen);
    emit lockChanged();
}

void RegisterLock::changeMasterPassword()
{
    // While locked there is no record source to write through.
    if (locked_)
        return;
    try {
        records_->writePending();
        std::optional<MasterKey> current;
        // The first ask passes wrong=false, each later one true; the loop ends on a matching key,
        // or returns when the user gives no password.
        for (bool wrong = false; !current; wrong = true) {
            const std::optional<SecureBytes> password = services_.passwords.askCurrentPassword(wrong);
            if (!password)
                return;
            // Derived with the register's own KDF parameters, so the right password gives a key
            // keyIs can compare.
            MasterKey key = deriveAside(services_.work, tr("Vérification du mot de passe..."), *password,
                                        register_.key().params());
            if (register_.keyIs(key))
                current.emplace(std::move(key));
        }
        const std::optional<SecureBytes> fresh = services_.passwords.askNewPassword();
        if (!fresh)
            return;
        // The new key is derived under KdfParams::fresh(), not the parameters of the key it
        // replaces.
        MasterKey replacement = deriveAside(services_.work, tr("Protection du registre par le nouveau mot de passe..."),
                                            *fresh, KdfParams::fresh());
        register_.changeKey(*current, std::move(replacement));
        services_.messages.show(tr("Le mot de passe maître a été changé.\n\n"
                                   "Les sauvegardes déjà faites gardent celui avec lequel elles ont été faites."),
                                platform::MsgBox::Information);
    } catch (const UnlockCancelled&) {
    } catch (const std::bad_alloc&) {
        services_.messages.show(tr("Il n'y a pas assez de mémoire pour changer le mot de passe maître.\n\n"
                                   "Il n'a pas été changé."),
                                platform::MsgBox::Stop);
    } catch (const RegisterError&) {
        services_.messages.show(failure_messages::unsavedChanges(std::current_exception())
                                    + tr("\n\nLe mot de passe maître n'a pas été changé."),
                                platform::MsgBox::Stop);
    }
}

} // namespace karvel::main_window
