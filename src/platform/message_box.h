// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace karvel::platform {

// What a modal message box shows, by the codes its callers give: its
// buttons (OK only, or Yes and No), at most one icon, and which button is
// the default (the first, unless DefaultButton2: a question whose safe
// answer is No). Parts are added together, as the codes are summed. A box
// with an empty title bears the application title.
enum class MsgBox : int {
    OkOnly = 0,
    YesNo = 4,
    Stop = 16,
    Question = 32,
    Information = 64,
    DefaultButton2 = 256,
};

constexpr MsgBox operator+(MsgBox a, MsgBox b) noexcept
{
    return static_cast<MsgBox>(static_cast<int>(a) | static_cast<int>(b));
}

// The buttons, the icon and the default of a box's code.
constexpr MsgBox buttonsOf(MsgBox code) noexcept
{
    return static_cast<MsgBox>(static_cast<int>(code) & 0x7);
}
constexpr MsgBox iconOf(MsgBox code) noexcept
{
    return static_cast<MsgBox>(static_cast<int>(code) & 0x70);
}
constexpr bool secondIsDefault(MsgBox code) noexcept
{
    return (static_cast<int>(code) & static_cast<int>(MsgBox::DefaultButton2)) != 0;
}

// What the user answered.
enum class MsgBoxAnswer : int { Ok = 1, Yes = 6, No = 7 };

class MessageBox {
public:
    virtual ~MessageBox() = default;
    virtual MsgBoxAnswer show(const QString& prompt, MsgBox code, const QString& title = {}) = 0;
    // A notice that does not wait: an information box the user closes when
    // they like, while the program goes on (what came in by itself, say).
    virtual void notify(const QString& text, const QString& title = {}) = 0;
};

} // namespace karvel::platform
