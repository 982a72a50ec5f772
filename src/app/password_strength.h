// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace karvel::app {

// How hard a master password is to guess, estimated by zxcvbn (dictionary
// words, names, dates, keyboard runs and repeats count for little).
struct PasswordStrength {
    double bits = 0;
    QString word; // "faible", "moyen", "bon", "excellent"
};

// Below this, the password is said to be weak ("faible").
inline constexpr double WeakBelowBits = 40;

PasswordStrength estimateStrength(const QString& password);

} // namespace karvel::app
