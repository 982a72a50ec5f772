// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/x11/key_typer.h"
#include "site_register/secure_bytes.h"
#include "site_register/typing_sequence.h"

namespace karvel::main_window {

// A part of the sequence that cannot be typed: a text the keyboard cannot
// type (`reason`), or {TOTP} without a one-time code in the notes (none).
class LoginNotTypable : public std::runtime_error {
public:
    LoginNotTypable(SequenceItem::Kind part, std::optional<platform::UntypableReason> reason);
    SequenceItem::Kind part() const noexcept { return part_; }
    std::optional<platform::UntypableReason> reason() const noexcept { return reason_; }

private:
    SequenceItem::Kind part_;
    std::optional<platform::UntypableReason> reason_;
};

// What auto-type types for one record, made whole before the first key, so
// that a sequence or a text that cannot be typed types nothing at all. Its
// texts (the password, the one-time code) lie in guarded memory, wiped when
// it goes; the steps the typer reads point into them, grouped in stretches
// between the sequence's pauses.
class TypedLogin {
public:
    struct Fields {
        std::string_view userName;
        std::string_view password;
        std::string_view notes;
    };
    // Throws TypingSequenceError, OneTimeCodeError and LoginNotTypable.
    TypedLogin(const Fields& fields, std::chrono::sys_seconds now);

    struct Stretch {
        std::vector<platform::TypingStep> steps;
        std::chrono::milliseconds pauseAfter{0};
    };
    const std::vector<Stretch>& stretches() const noexcept { return stretches_; }

private:
    void addText(std::string_view text, SequenceItem::Kind part);
    void addKey(platform::TypingStep step);

    // Each text's bytes stay where they are when the vector grows: the
    // steps' views stay good.
    std::vector<SecureBytes> texts_;
    std::vector<Stretch> stretches_;
};

} // namespace karvel::main_window
