// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace karvel::platform {

// The modal message box. The code is a button code plus an icon code; the
// first button is the default unless DefaultButton2 is added (a question
// whose safe answer is No). A box with an empty title bears the
// application title.
namespace MsgBox {
inline constexpr int OkOnly = 0;
inline constexpr int YesNo = 4;
inline constexpr int Stop = 16;
inline constexpr int Question = 32;
inline constexpr int Information = 64;
inline constexpr int DefaultButton2 = 256;

inline constexpr int Ok = 1;
inline constexpr int Yes = 6;
inline constexpr int No = 7;
} // namespace MsgBox

class MessageBox {
public:
    virtual ~MessageBox() = default;
    // Returns the answer: Ok, Yes or No.
    virtual int show(const QString& prompt, int code, const QString& title = {}) = 0;
};

} // namespace karvel::platform
