// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <deque>
#include <vector>

#include <QString>

#include "platform/message_box.h"

namespace karvel::testing {

// Answers message boxes from a script (OK, or the next scripted answer) and
// records what was asked.
class ScriptedMessageBox : public platform::MessageBox {
public:
    struct Asked {
        QString prompt;
        platform::MsgBox code;
        QString title;
    };

    platform::MsgBoxAnswer show(const QString& prompt, platform::MsgBox code, const QString& title = {}) override
    {
        asked.push_back({prompt, code, title});
        if (answers.empty())
            return platform::buttonsOf(code) == platform::MsgBox::YesNo ? platform::MsgBoxAnswer::No
                                                                        : platform::MsgBoxAnswer::Ok;
        const platform::MsgBoxAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }

    // Notices are kept with the boxes, in order, as an OK box.
    void notify(const QString& text, const QString& title = {}) override
    {
        asked.push_back({text, platform::MsgBox::Information, title});
        ++notices;
    }

    std::deque<platform::MsgBoxAnswer> answers;
    std::vector<Asked> asked;
    int notices = 0;
};

} // namespace karvel::testing
