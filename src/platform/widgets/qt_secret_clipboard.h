// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/secret_clipboard.h"

namespace karvel::platform {

// The hint that KDE's and several other clipboard managers honour: a text
// offered with it is not kept in their history.
inline constexpr const char* PasswordManagerHint = "x-kde-passwordManagerHint";

class QtSecretClipboard : public SecretClipboard {
public:
    void putSecret(const QString& text) override;
    void clearOurSecret() override;

private:
    QString last_;
};

} // namespace karvel::platform
