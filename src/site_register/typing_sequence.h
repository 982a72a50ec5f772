// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace karvel {

// One thing auto-type types for a record: a text written in the sequence
// as it stands, one of the record's fields, a key, or a pause.
struct SequenceItem {
    enum class Kind { Text, UserName, Password, Tab, Enter, OneTimeCode, Delay };
    Kind kind = Kind::Text;
    // Kind::Text: the text itself, UTF-8.
    std::string text;
    // Kind::Delay.
    std::chrono::milliseconds delay{0};

    bool operator==(const SequenceItem&) const = default;
};

// The sequence that no line of the notes replaces: the user name, Tab, the
// password, Enter.
inline constexpr std::string_view DefaultTypingSequence = "{USERNAME}{TAB}{PASSWORD}{ENTER}";
// A page that needs longer to show its next field is waited for with
// several pauses; one longer than this is more likely a slip of the finger.
inline constexpr std::chrono::milliseconds LongestTypingDelay{10000};

// A sequence that cannot be typed, and the part of it at fault as written
// (braces included), for the message to name.
class TypingSequenceError : public std::runtime_error {
public:
    enum class Problem {
        UnknownPlaceholder,
        // A "{" with no "}" before the next "{" or the end.
        UnclosedBrace,
        // A "}" that closes nothing.
        StrayClosingBrace,
        // {DELAY n} without a whole number of milliseconds up to LongestTypingDelay.
        BadDelay,
        // The notes' line holds nothing after its colon.
        Empty,
    };
    TypingSequenceError(Problem problem, std::string part);
    Problem problem() const noexcept { return problem_; }
    const std::string& part() const noexcept { return part_; }

private:
    Problem problem_;
    std::string part_;
};

// The sequence a record's notes ask for on a line "Saisie automatique :
// SEQUENCE" (the label in any case, with or without spaces before the
// colon), trimmed; none when no line says so.
std::optional<std::string_view> typingSequenceIn(std::string_view notes);

// The items of `sequence`: {USERNAME}, {PASSWORD}, {TAB}, {ENTER}, {TOTP}
// and {DELAY n} (their names in any case), plain text between them. Braces
// stand for placeholders only. Throws TypingSequenceError.
std::vector<SequenceItem> parseTypingSequence(std::string_view sequence);

// What is typed for a record whose notes are `notes`: their line's
// sequence, else the default one. Throws TypingSequenceError.
std::vector<SequenceItem> typingSequenceOf(std::string_view notes);

} // namespace karvel
