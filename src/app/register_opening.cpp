// SPDX-License-Identifier: GPL-3.0-or-later
#include "register_opening.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

#include "failure_messages/failure_messages.h"
#include "platform/file_io.h"
#include "platform/file_lock.h"
#include "platform/text.h"
#include "site_register/password_attempts.h"
#include "site_register/sealed_register.h"
#include "site_register/unlock_aside.h"

namespace karvel::app {

namespace {

// The context of this file's texts.
struct RegisterOpening {
    Q_DECLARE_TR_FUNCTIONS(RegisterOpening)
};

// The key derivation takes about a second: show that the program works.
class BusyCursor {
public:
    BusyCursor()
        : active_(QGuiApplication::instance() != nullptr)
    {
        if (active_)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~BusyCursor()
    {
        if (active_)
            QGuiApplication::restoreOverrideCursor();
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool active_;
};

using platform::displayPath;

std::optional<SiteRegister> createRegister(const std::filesystem::path& path, MasterPasswordPrompt& prompt,
                                           platform::MessageBox& messages, const KdfParams& kdf)
{
    std::optional<SecureBytes> password = prompt.askNew();
    if (!password)
        return std::nullopt;
    try {
        BusyCursor busy;
        return SiteRegister::create(path, *password, kdf);
    } catch (const SaveFailed& error) {
        const auto* notTaken = dynamic_cast<const LockNotTaken*>(&error);
        messages.show(RegisterOpening::tr("Le registre de sites n'a pas pu être créé dans le fichier\n%1\n\n%2\n\n"
                                          "KARVEL va se fermer.")
                          .arg(displayPath(path), notTaken ? failure_messages::lockNotTaken(*notTaken)
                                                           : platform::displayText(std::string(error.what()))),
                      platform::MsgBox::Stop);
        return std::nullopt;
    }
}

} // namespace

std::optional<SiteRegister> openRegisterAtStart(const std::filesystem::path& path, MasterPasswordPrompt& prompt,
                                                platform::MessageBox& messages, platform::BackgroundWork& work,
                                                const KdfParams& newRegisterKdf)
{
    // Left by a save that a crash interrupted: an older sealed copy (or the
    // start of one), never the register itself. Under the register's lock no
    // other instance's save is in flight, so every such file is a leftover. The
    // lock is not waited for: held by another instance, it means that instance runs
    // and cleans; a lock file of another user's is not used at all.
    try {
        platform::TimedLockWait noWait(std::chrono::milliseconds(0));
        const platform::FileLock noSaveMeanwhile(path.string() + ".lock", platform::FileLock::Mode::Exclusive, noWait);
        platform::removeLeftoverTemporaries(path, std::chrono::seconds(0), SealedHeader::Size, startsLikeRegister);
    } catch (const platform::FileIoError&) {
        // No folder yet (a first start), or one the lock cannot be made in:
        // nothing to clean.
    }
    try {
        const auto locked = std::make_shared<LockedRegister>(LockedRegister::read(path));
        return askUntilOpened([&prompt](bool wrong) { return prompt.askExisting(wrong); },
                              [&](const SecureBytes& password) {
                                  return unlockAside(work, RegisterOpening::tr("Vérification du mot de passe..."),
                                                     locked, password);
                              });
    } catch (const UnlockCancelled&) {
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        messages.show(RegisterOpening::tr("Il n'y a pas assez de mémoire pour ouvrir le registre de sites\n%1\n\n"
                                          "Il n'a pas été modifié. KARVEL va se fermer.")
                          .arg(displayPath(path)),
                      platform::MsgBox::Stop);
        return std::nullopt;
    } catch (const RegisterFileError& error) {
        if (error.problem() == FileProblem::Missing)
            return createRegister(path, prompt, messages, newRegisterKdf);
        messages.show(failure_messages::registerFileProblem(error), platform::MsgBox::Stop);
        return std::nullopt;
    }
}

} // namespace karvel::app
