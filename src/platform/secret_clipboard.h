// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace karvel::platform {

// The clipboard as a password tool uses it: what it puts there is a secret,
// taken back later, but only while it is still there.
class SecretClipboard {
public:
    virtual ~SecretClipboard() = default;
    // Puts the text in the clipboard, and in the primary selection where
    // there is one, marked for clipboard managers as not to be kept.
    virtual void putSecret(const QString& text) = 0;
    // Clears the clipboard and the selection where they still hold what
    // putSecret put there last; what the user copied since is left alone.
    virtual void clearOurSecret() = 0;
};

} // namespace karvel::platform
