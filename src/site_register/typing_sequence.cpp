// SPDX-License-Identifier: GPL-3.0-or-later
#include "typing_sequence.h"

#include <algorithm>
#include <charconv>

#include "platform/text.h"

namespace karvel {

namespace {

using platform::sameIgnoringAsciiCase;
using Problem = TypingSequenceError::Problem;
using Kind = SequenceItem::Kind;

constexpr std::string_view Label = "Saisie automatique";

// Spaces as French typography puts them before a colon: the plain one, the
// tab, and the no-break ones (U+00A0, U+202F) that a word processor puts in.
std::string_view withoutLeadingSpaces(std::string_view text)
{
    // Each pass strips one space of any listed kind, so mixed runs go entirely; the no-break ones
    // are matched by their whole UTF-8 byte sequences.
    for (;;) {
        if (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        else if (text.starts_with("\xc2\xa0"))
            text.remove_prefix(2);
        else if (text.starts_with("\xe2\x80\xaf"))
            text.remove_prefix(3);
        else
            return text;
    }
}

std::string_view withoutTrailingSpaces(std::string_view text)
{
    for (;;) {
        // The end also drops '\r', so a line of notes written with CRLF endings yields its
        // sequence without the carriage return.
        if (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
            text.remove_suffix(1);
        else if (text.ends_with("\xc2\xa0"))
            text.remove_suffix(2);
        else if (text.ends_with("\xe2\x80\xaf"))
            text.remove_suffix(3);
        else
            return text;
    }
}

// The item a placeholder's name stands for; `written` is the placeholder
// as the sequence has it, braces included, for the error.
SequenceItem placeholder(std::string_view name, std::string_view written)
{
    static constexpr struct {
        std::string_view name;
        Kind kind;
    } Simple[] = {
        {"USERNAME", Kind::UserName}, {"PASSWORD", Kind::Password}, {"TAB", Kind::Tab},
        {"ENTER", Kind::Enter},       {"TOTP", Kind::OneTimeCode},
    };
    // Names are compared ignoring ASCII case, so "{tab}" and "{Tab}" are both Tab; the item
    // carries no text and no delay.
    for (const auto& known : Simple)
        if (sameIgnoringAsciiCase(name, known.name))
            return {known.kind, {}, {}};

    constexpr std::string_view Delay = "DELAY";
    const bool delayNamed = name.size() >= Delay.size() && sameIgnoringAsciiCase(name.substr(0, Delay.size()), Delay);
    // "DELAY" must be the whole name or be followed by a space: "{DELAY5}" and "{DELAYS}" are
    // unknown placeholders, not bad delays.
    if (!delayNamed || (name.size() > Delay.size() && name[Delay.size()] != ' '))
        throw TypingSequenceError(Problem::UnknownPlaceholder, std::string(written));
    std::string_view number = name.substr(Delay.size());
    while (!number.empty() && number.front() == ' ')
        number.remove_prefix(1);
    while (!number.empty() && number.back() == ' ')
        number.remove_suffix(1);
    long long milliseconds = -1;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), milliseconds);
    // The number must fill the trimmed rest exactly: "{DELAY 250 }" gives 250 ms, while "{DELAY}",
    // "{DELAY 2s}", "{DELAY -5}" and "{DELAY 10001}" are BadDelay.
    if (number.empty() || error != std::errc() || end != number.data() + number.size() || milliseconds < 0
        || milliseconds > LongestTypingDelay.count())
        throw TypingSequenceError(Problem::BadDelay, std::string(written));
    return {Kind::Delay, {}, std::chrono::milliseconds(milliseconds)};
}

} // namespace

TypingSequenceError::TypingSequenceError(Problem problem, std::string part)
    : std::runtime_error("a typing sequence that cannot be typed")
    , problem_(problem)
    , part_(std::move(part))
{
}

std::optional<std::string_view> typingSequenceIn(std::string_view notes)
{
    std::size_t start = 0;
    // Using <= lets notes ending in a newline still try their empty last line; min turns a missing
    // newline into the text's end.
    while (start <= notes.size()) {
        const std::size_t end = std::min(notes.find('\n', start), notes.size());
        std::string_view line = withoutLeadingSpaces(notes.substr(start, end - start));
        // The first line that starts with the label, after leading spaces, and then has a colon
        // wins; "Saisie automatiques : x" has an 's' before the colon and is passed over.
        if (line.size() >= Label.size() && sameIgnoringAsciiCase(line.substr(0, Label.size()), Label)) {
            const std::string_view rest = withoutLeadingSpaces(line.substr(Label.size()));
            if (!rest.empty() && rest.front() == ':')
                return withoutTrailingSpaces(withoutLeadingSpaces(rest.substr(1)));
        }
        start = end + 1;
    }
    return std::nullopt;
}

std::vector<SequenceItem> parseTypingSequence(std::string_view sequence)
{
    if (sequence.empty())
        throw TypingSequenceError(Problem::Empty, {});
    std::vector<SequenceItem> items;
    std::size_t at = 0;
    while (at < sequence.size()) {
        const std::size_t brace = sequence.find_first_of("{}", at);
        const std::size_t textEnd = brace == std::string_view::npos ? sequence.size() : brace;
        if (textEnd > at) {
            // Text next to text is one text: one step for the typer.
            if (items.empty() || items.back().kind != Kind::Text)
                items.push_back({Kind::Text, {}, {}});
            items.back().text.append(sequence.substr(at, textEnd - at));
        }
        if (brace == std::string_view::npos)
            break;
        if (sequence[brace] == '}')
            throw TypingSequenceError(Problem::StrayClosingBrace, "}");
        const std::size_t close = sequence.find_first_of("{}", brace + 1);
        // Another '{' before any '}' means the first was never closed: for "{USER{TAB}" the part
        // reported is "{USER".
        if (close == std::string_view::npos || sequence[close] == '{') {
            const std::size_t shown = close == std::string_view::npos ? sequence.size() : close;
            throw TypingSequenceError(Problem::UnclosedBrace, std::string(sequence.substr(brace, shown - brace)));
        }
        items.push_back(
            placeholder(sequence.substr(brace + 1, close - brace - 1), sequence.substr(brace, close + 1 - brace)));
        // Parsing goes on after the '}', so "a{TAB}b" gives the text "a", Tab and the text "b".
        at = close + 1;
    }
    return items;
}

std::vector<SequenceItem> typingSequenceOf(std::string_view notes)
{
    // The default stands in only when no line is found; a line with an empty sequence still throws
    // Empty.
    return parseTypingSequence(typingSequenceIn(notes).value_or(DefaultTypingSequence));
}

} // namespace karvel
