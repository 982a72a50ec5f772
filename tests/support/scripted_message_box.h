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
        int code;
        QString title;
    };

    int show(const QString& prompt, int code, const QString& title = {}) override
    {
        asked.push_back({prompt, code, title});
        if (answers.empty())
            return (code & 0x7) == platform::MsgBox::YesNo ? platform::MsgBox::No : platform::MsgBox::Ok;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::deque<int> answers;
    std::vector<Asked> asked;
};

} // namespace karvel::testing
