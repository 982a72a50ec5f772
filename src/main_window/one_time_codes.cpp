// SPDX-License-Identifier: GPL-3.0-or-later
#include "one_time_codes.h"

#include <QPlainTextEdit>

#include "failure_messages/failure_messages.h"
#include "platform/text.h"
#include "secret_copies.h"
#include "site_register/one_time_code.h"

namespace karvel::main_window {

// Both functions are called anew on each copyCode, so the lock state and the notes are read at the
// moment of the command, not when this object is made.
OneTimeCodes::OneTimeCodes(std::function<std::string()> notes, MainWindowServices& services, SecretCopies& copies,
                           std::function<bool()> locked, QObject* parent)
    : QObject(parent)
    , notes_(std::move(notes))
    , services_(services)
    , copies_(copies)
    , locked_(std::move(locked))
{
}

void OneTimeCodes::copyCode()
{
    // While locked, it returns before the notes are read, so nothing is shown and nothing is
    // copied.
    if (locked_())
        return;
    const std::string notes = notes_();
    // A OneTimeCodeError from either reading the settings or computing the code lands in the catch
    // below, before anything reaches SecretCopies.
    try {
        const std::optional<TotpSettings> settings = oneTimeCodeIn(notes);
        if (!settings) {
            services_.messages.show(tr("Les notes de ce site ne contiennent pas de code à usage unique : une adresse "
                                       "otpauth://totp/… ou une ligne « TOTP : » suivie du secret."),
                                    platform::MsgBox::Information, tr("Code à usage unique"));
            return;
        }
        // The clock is floored to whole seconds before the code is derived; for example,
        // 12:00:29.9 is used as 12:00:29.
        copies_.copySecret(
            QString::fromStdString(oneTimeCode(*settings, std::chrono::floor<std::chrono::seconds>(services_.now()))));
    } catch (const OneTimeCodeError& error) {
        services_.messages.show(tr("Le code à usage unique n'a pas pu être calculé : %1.\n\nRien n'a été copié.")
                                    .arg(failure_messages::oneTimeCodeProblem(error.problem())),
                                platform::MsgBox::Stop, tr("Code à usage unique"));
    }
}

} // namespace karvel::main_window
