// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include "site_register/secure_bytes.h"

namespace karvel::app {

// Asks the user for the master password. An empty optional means Cancel.
class MasterPasswordPrompt {
public:
    virtual ~MasterPasswordPrompt() = default;
    // A new master password, typed twice alike and not empty.
    virtual std::optional<SecureBytes> askNew() = 0;
    // The master password of the existing register; after a wrong one the
    // prompt says so.
    virtual std::optional<SecureBytes> askExisting(bool afterWrongPassword) = 0;
};

} // namespace karvel::app
