// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include "platform/background_work.h"
#include "site_register.h"

namespace karvel {

// The user cancelled a password check before its key derivation ended.
class UnlockCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "password check cancelled"; }
};

// Derives the key of `password` with the file's own limits and opens
// `locked`, off the caller's thread through `work`. Throws UnlockCancelled,
// WrongPassword, RegisterFileError or std::bad_alloc.
SiteRegister unlockAside(platform::BackgroundWork& work, const QString& busyText, const LockedRegister& locked,
                         const SecureBytes& password);

} // namespace karvel
