// SPDX-License-Identifier: GPL-3.0-or-later
#include "typed_login.h"

#include <string>

#include "platform/x11/typed_text.h"
#include "site_register/one_time_code.h"

namespace karvel::main_window {

namespace {

using Kind = SequenceItem::Kind;

// No copy: the view stays good only as long as that SecureBytes keeps its bytes.
std::string_view viewOf(const SecureBytes& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace

LoginNotTypable::LoginNotTypable(SequenceItem::Kind part, std::optional<platform::UntypableReason> reason)
    : std::runtime_error("a part of the login cannot be typed")
    , part_(part)
    , reason_(reason)
{
}

TypedLogin::TypedLogin(const Fields& fields, std::chrono::sys_seconds now)
{
    const std::vector<SequenceItem> items = typingSequenceOf(fields.notes);
    // The first stretch exists before any item, so steps before the first delay have one to go
    // into.
    stretches_.emplace_back();
    for (const SequenceItem& item : items) {
        switch (item.kind) {
        case Kind::Text: addText(item.text, item.kind); break;
        case Kind::UserName: addText(fields.userName, item.kind); break;
        case Kind::Password: addText(fields.password, item.kind); break;
        case Kind::Tab: addKey(platform::TypingStep::tab()); break;
        case Kind::Enter: addKey(platform::TypingStep::enter()); break;
        case Kind::OneTimeCode: {
            const std::optional<TotpSettings> settings = oneTimeCodeIn(fields.notes);
            // A code is made only where the sequence asks for one; missing settings throw with no
            // reason.
            if (!settings)
                throw LoginNotTypable(item.kind, std::nullopt);
            std::string code = oneTimeCode(*settings, now);
            addText(code, item.kind);
            // The plain copy of the code is zeroed once its bytes are in guarded memory.
            std::fill(code.begin(), code.end(), '\0');
            break;
        }
        case Kind::Delay:
            // A delay closes the current stretch with its pause and opens a new one: Text, Delay,
            // Tab give {text, pause} then {tab}. A trailing delay leaves an empty last stretch.
            stretches_.back().pauseAfter += item.delay;
            stretches_.emplace_back();
            break;
        }
    }
}

void TypedLogin::addText(std::string_view text, SequenceItem::Kind part)
{
    // An empty field adds no step at all.
    if (text.empty())
        return;
    // Checked before anything is kept, so one untypable part throws and the login types nothing.
    if (const std::optional<platform::UntypableReason> reason = platform::whyUntypable(text))
        throw LoginNotTypable(part, reason);
    texts_.push_back(SecureBytes::copyOf(text));
    // The step points at the guarded copy, not at the caller's text.
    stretches_.back().steps.push_back(platform::TypingStep::text(viewOf(texts_.back())));
}

void TypedLogin::addKey(platform::TypingStep step)
{
    stretches_.back().steps.push_back(step);
}

} // namespace karvel::main_window
