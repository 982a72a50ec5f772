// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <stdexcept>
#include <string_view>

#include "platform/x11/typed_text.h"

namespace karvel::platform {

// One step of what is typed into another program: a text, as its own
// characters, or one of the keys that move between a form's fields and
// send it.
struct TypingStep {
    enum class Kind { Text, Tab, Enter };

    static TypingStep text(std::string_view utf8) { return {Kind::Text, utf8}; }
    static TypingStep tab() { return {Kind::Tab, {}}; }
    static TypingStep enter() { return {Kind::Enter, {}}; }

    Kind kind = Kind::Text;
    // UTF-8; the caller's own bytes, read where they lie and never copied.
    std::string_view utf8;
};

// A text that cannot be typed; it was refused before the first key, so
// nothing at all was typed.
class UntypableText : public std::invalid_argument {
public:
    UntypableText(std::size_t step, UntypableReason reason);
    // The index of the refused step.
    std::size_t step() const noexcept { return step_; }
    UntypableReason reason() const noexcept { return reason_; }

private:
    std::size_t step_;
    UntypableReason reason_;
};

struct TypingResult {
    enum class Outcome {
        Typed,
        // The caller's check said the target is gone: the steps from
        // `stepsTyped` on were not typed at all.
        TargetLost,
    };
    Outcome outcome = Outcome::Typed;
    std::size_t stepsTyped = 0;
};

// Types into whatever window has the keyboard focus, as the user's own keys
// would.
class KeyTyper {
public:
    virtual ~KeyTyper() = default;
    // Types the steps in order. `targetStillThere` is asked before each
    // step, the first one included; at its first false, no further key is
    // sent. Every text is checked before the first key: one that cannot be
    // typed throws UntypableText. The X server's failures throw X11Error.
    // Whatever happens, the keyboard's map and its locks (Caps Lock) are
    // left as they were found, and no key is left down; the modifiers the
    // user still held are released for good.
    virtual TypingResult type(std::span<const TypingStep> steps, const std::function<bool()>& targetStillThere) = 0;
};

} // namespace karvel::platform
