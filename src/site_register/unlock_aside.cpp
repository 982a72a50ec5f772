// SPDX-License-Identifier: GPL-3.0-or-later
#include "unlock_aside.h"

#include <memory>
#include <optional>
#include <string_view>

#include "password_attempts.h"
#include "record_source.h"

namespace karvel {

namespace {

// One password check, owned by the work's thread too: a cancelled check
// ends unseen and lets go of what it holds.
struct UnlockJob {
    // The password is copied into the job, so the background lambda never reads the caller's
    // buffer. A cancelled run returns while the lambda may still be running, and the job's shared
    // ownership keeps the copy alive until the work ends.
    UnlockJob(std::shared_ptr<LockedRegister> locked, const SecureBytes& password)
        : locked(std::move(locked))
        , password(
              SecureBytes::copyOf(std::string_view(reinterpret_cast<const char*>(password.data()), password.size())))
    {
    }
    std::shared_ptr<LockedRegister> locked;
    SecureBytes password;
    // Empty until the background lambda fills it; it is read only after run reports success.
    std::optional<SiteRegister> opened;
};

} // namespace

SiteRegister unlockAside(platform::BackgroundWork& work, const QString& busyText,
                         const std::shared_ptr<LockedRegister>& locked, const SecureBytes& password)
{
    // Both this function and the lambda hold `job`, so whichever finishes last frees the register
    // reference and the password copy.
    auto job = std::make_shared<UnlockJob>(locked, password);
    // A false result from run is taken as a cancellation. The lambda may still be working then,
    // and it keeps `job` alive through its own copy of the pointer.
    if (!work.run(busyText, [job] { job->opened.emplace(std::move(*job->locked).unlock(job->password)); }))
        throw UnlockCancelled();
    return std::move(*job->opened);
}

std::shared_ptr<LockedRegister> readAside(platform::BackgroundWork& work, const QString& busyText,
                                          const std::filesystem::path& path, LockedRegister::Origin origin)
{
    // The result slot is shared with the lambda, as in unlockAside. Path and origin are captured
    // by value, so a cancelled read never touches the caller's arguments.
    auto read = std::make_shared<std::optional<LockedRegister>>();
    if (!work.run(busyText, [read, path, origin] { read->emplace(LockedRegister::read(path, origin)); }))
        throw UnlockCancelled();
    // The read register is moved out of the optional into a fresh shared_ptr, the form unlockAside
    // and openOtherRegister take.
    return std::make_shared<LockedRegister>(std::move(**read));
}

MasterKey deriveAside(platform::BackgroundWork& work, const QString& busyText, const SecureBytes& password,
                      const KdfParams& params)
{
    // Local counterpart of UnlockJob: the copied password and params outlive a cancelled
    // derivation.
    struct DeriveJob {
        SecureBytes password;
        KdfParams params;
        std::optional<MasterKey> key;
    };
    auto job = std::make_shared<DeriveJob>(DeriveJob{
        SecureBytes::copyOf(std::string_view(reinterpret_cast<const char*>(password.data()), password.size())), params,
        std::nullopt});
    if (!work.run(busyText, [job] { job->key.emplace(MasterKey::derive(job->password, job->params)); }))
        throw UnlockCancelled();
    return std::move(*job->key);
}

std::optional<SiteRegister> openOtherRegister(const RecordSource& inUse, platform::BackgroundWork& work,
                                              const QString& busyText, const std::shared_ptr<LockedRegister>& other,
                                              const std::function<std::optional<SecureBytes>(bool)>& ask,
                                              bool* askedPassword)
{
    try {
        // The key already in use is tried first. A WrongPassword here only means another master
        // password sealed `other`, so control falls through to asking.
        return inUse.openWithKeyInUse(*other);
    } catch (const WrongPassword&) {
    }
    // Only ever set to true, never cleared, so a caller reads false only if it stored false
    // beforehand.
    if (askedPassword)
        *askedPassword = true;
    try {
        // Each password from `ask` is checked through unlockAside. A cancellation during any check
        // ends the whole attempt with none rather than an error.
        return askUntilOpened(
            ask, [&](const SecureBytes& password) { return unlockAside(work, busyText, other, password); });
    } catch (const UnlockCancelled&) {
        return std::nullopt;
    }
}

} // namespace karvel
