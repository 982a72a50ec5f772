// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/x11/key_typer.h"

namespace karvel::platform {

class DisplayConnection;
class KeyboardLayout;
struct Stroke;

struct TypingPace {
    // Between two characters: real browsers drop keys that come faster,
    // and chromium on a loaded machine dropped one at 10 ms.
    std::chrono::milliseconds betweenKeys{30};
    // How long a lent key keeps its symbol once pressed; see
    // X11KeyTyper::typeOnBorrowedKey. 100 ms lost a character now and then
    // on a machine of two cores loaded seven times over: only characters
    // the layout has no key for pay it.
    std::chrono::milliseconds borrowedKeyHeld{300};
};

// Types through the X server's XTest extension, on a connection of its own:
// each character with the key, and the Shift, AltGr or Level 5 keys, that
// give it in the layout in use; a character no key gives, on a free key
// lent its symbol for that one character. One thread at a time.
class X11KeyTyper : public KeyTyper {
public:
    // Throws X11Unreachable, or X11ExtensionMissing without XTest or XKB.
    explicit X11KeyTyper(TypingPace pace = {});
    ~X11KeyTyper() override;

    TypingResult type(std::span<const TypingStep> steps, const std::function<bool()>& targetStillThere) override;

private:
    void releaseHeldModifiers();
    void typeStep(const TypingStep& step);
    void typeCharacter(char32_t c);
    void typeOnBorrowedKey(char32_t c);
    void strike(const Stroke& stroke);

    TypingPace pace_;
    std::unique_ptr<DisplayConnection> display_;
    std::unique_ptr<KeyboardLayout> layout_;
    // Found at the first character that needs it, in each typing.
    std::optional<std::uint8_t> freeKey_;
};

} // namespace karvel::platform
