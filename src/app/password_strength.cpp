// SPDX-License-Identifier: GPL-3.0-or-later
#include "password_strength.h"

#include <QByteArray>
#include <QCoreApplication>

#include <sodium.h>
#include <zxcvbn.h>

namespace karvel::app {

namespace {

// Exists only so that tr() files these texts under the PasswordStrength translation context.
struct Strength {
    Q_DECLARE_TR_FUNCTIONS(PasswordStrength)
};

} // namespace

PasswordStrength estimateStrength(const QString& password)
{
    QByteArray utf8 = password.toUtf8();
    // An empty password skips zxcvbn and scores 0 bits, which always gives "faible".
    const double bits = password.isEmpty() ? 0 : ZxcvbnMatch(utf8.constData(), nullptr, nullptr);
    // The UTF-8 copy of the password is wiped as soon as it has been scored.
    sodium_memzero(utf8.data(), static_cast<std::size_t>(utf8.size()));
    QString word;
    // For example, 45 bits is at least WeakBelowBits (40) and below 60, so it gives "moyen".
    if (bits < WeakBelowBits)
        word = Strength::tr("faible");
    else if (bits < 60)
        word = Strength::tr("moyen");
    else if (bits < 80)
        word = Strength::tr("bon");
    else
        word = Strength::tr("excellent");
    return {bits, word};
}

} // namespace karvel::app
