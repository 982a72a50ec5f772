// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>

#include <QObject>

#include <string>

#include "main_window_services.h"

namespace karvel::main_window {

class SecretCopies;

// "Copier le code à usage unique" (Ctrl+T): the one-time code of the
// settings the notes shown hold (an otpauth://totp/ address, or the line
// the imports write), copied as the password is. Nothing while `locked()`
// says so.
class OneTimeCodes : public QObject {
    Q_OBJECT
public:
    // `notes()`: the notes shown, as typed, whole.
    OneTimeCodes(std::function<std::string()> notes, MainWindowServices& services, SecretCopies& copies,
                 std::function<bool()> locked, QObject* parent);

    // Where the notes hold no settings, says how to add them.
    void copyCode();

private:
    std::function<std::string()> notes_;
    MainWindowServices& services_;
    SecretCopies& copies_;
    std::function<bool()> locked_;
};

} // namespace karvel::main_window
