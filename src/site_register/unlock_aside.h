// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QString>

#include "platform/background_work.h"
#include "site_register.h"

namespace karvel {

class RecordSource;

// The user cancelled a password check before its key derivation ended.
class UnlockCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "password check cancelled"; }
};

// Reads the register file `path` off the caller's thread through `work`, as
// LockedRegister::read does: a file from outside may be large or slow to
// read. Throws UnlockCancelled, RegisterFileError or std::bad_alloc.
std::shared_ptr<LockedRegister> readAside(platform::BackgroundWork& work, const QString& busyText,
                                          const std::filesystem::path& path, LockedRegister::Origin origin);

// Derives the key of `password` with the file's own limits and opens
// `locked`, off the caller's thread through `work`; the register's bytes
// become the database where they lie. Throws UnlockCancelled, WrongPassword
// (the bytes left for another try), RegisterFileError or std::bad_alloc. A
// cancelled check goes on unseen, holding `locked` until it ends.
SiteRegister unlockAside(platform::BackgroundWork& work, const QString& busyText,
                         const std::shared_ptr<LockedRegister>& locked, const SecureBytes& password);

// Opens `other`, a register file beside the one in use (a backup, another
// machine's register, a conflict file): under the key in use where the same
// master password sealed it, else under each password `ask` gives, checked
// off the caller's thread, until one opens it. None when the user cancels;
// `askedPassword`, when given, says whether a password had to be asked.
// Throws RegisterFileError or std::bad_alloc.
std::optional<SiteRegister> openOtherRegister(const RecordSource& inUse, platform::BackgroundWork& work,
                                              const QString& busyText, const std::shared_ptr<LockedRegister>& other,
                                              const std::function<std::optional<SecureBytes>(bool)>& ask,
                                              bool* askedPassword = nullptr);

// Derives the key of `password` with `params` off the caller's thread
// through `work`. Throws UnlockCancelled or std::bad_alloc.
MasterKey deriveAside(platform::BackgroundWork& work, const QString& busyText, const SecureBytes& password,
                      const KdfParams& params);

} // namespace karvel
