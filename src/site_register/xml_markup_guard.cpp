// SPDX-License-Identifier: GPL-3.0-or-later
#include "xml_markup_guard.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "site_import.h"

namespace karvel {

// Reports the configured bound and the line that scanning had reached when the markup ran past it.
void XmlMarkupGuard::refuse() const
{
    throw ImportError(ImportError::Problem::OutsizedXml,
                      "a tag, comment or instruction of more than " + std::to_string(max_) + " bytes", line_);
}

void XmlMarkupGuard::scan(std::span<const char> bytes)
{
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    // True when the buffered recent characters end with `tail`. The buffer holds 8 characters,
    // just enough for the longest tail, "![CDATA[".
    const auto lastAre = [this](std::string_view tail) {
        return recentCount_ >= tail.size()
               && std::string_view(recent_ + recentCount_ - tail.size(), tail.size()) == tail;
    };
    while (at < end) {
        // Text and CDATA, most of any file, are passed over to the next
        // character that may end them.
        if (state_ == State::Text || state_ == State::CData) {
            // In text only '<' can begin markup, and in CDATA only '>' can end the section. memchr
            // skips everything else, and none of it counts against the bound.
            const char wanted = state_ == State::Text ? '<' : '>';
            const char* next = static_cast<const char*>(std::memchr(at, wanted, static_cast<std::size_t>(end - at)));
            const char* stop = next ? next : end;
            // Newlines in the skipped span are still counted, so a later refuse() reports the
            // right line.
            line_ += static_cast<std::size_t>(std::count(at, stop, '\n'));
            if (state_ == State::CData) {
                // Only the two characters before its '>' tell a section's end.
                for (const char* c = std::max(at, stop - 2); c < stop; ++c) {
                    if (recentCount_ == sizeof recent_) {
                        std::memmove(recent_, recent_ + 1, sizeof recent_ - 1);
                        --recentCount_;
                    }
                    recent_[recentCount_++] = *c;
                }
            }
            if (!next)
                return;
            // The '<' or '>' itself is consumed here, and the '<' counts as the first byte of the
            // new markup.
            at = next + 1;
            if (state_ == State::Text) {
                state_ = State::Open;
                length_ = 1;
                recentCount_ = 0;
            } else if (lastAre("]]")) {
                state_ = State::Text;
            } else {
                // A '>' not preceded by "]]" is ordinary CDATA content, so the window is cleared
                // and skipping goes on.
                recentCount_ = 0;
            }
            continue;
        }
        const char c = *at++;
        if (c == '\n')
            ++line_;
        // Every character of markup counts, quoted attribute values included. With max_ 4, "<abcd"
        // throws at 'd': '<' is byte 1 and 'd' is byte 5.
        if (++length_ > max_)
            refuse();
        // When the window is full, the oldest character is dropped to make room.
        if (recentCount_ == sizeof recent_) {
            std::memmove(recent_, recent_ + 1, sizeof recent_ - 1);
            --recentCount_;
        }
        recent_[recentCount_++] = c;
        switch (state_) {
        case State::Open:
            // The first character after '<' picks the kind of markup. A quote or '>' there is
            // handled as inside a tag, so "<>" returns to text at once.
            state_ = c == '!' ? State::Bang : c == '?' ? State::Instruction : State::Tag;
            if (state_ == State::Tag && (c == '"' || c == '\'')) {
                quote_ = c;
                state_ = State::Quoted;
            } else if (state_ == State::Tag && c == '>') {
                state_ = State::Text;
            }
            break;
        case State::Bang:
            // "<!" and what follows: a comment, a CDATA section, or a
            // declaration, read as a tag.
            if (lastAre("!--")) {
                state_ = State::Comment;
                recentCount_ = 0;
            } else if (lastAre("![CDATA[")) {
                state_ = State::CData;
                recentCount_ = 0;
            } else if (!std::string_view("![CDATA[").starts_with(std::string_view(recent_, recentCount_))
                       && !std::string_view("!--").starts_with(std::string_view(recent_, recentCount_))) {
                state_ = c == '>' ? State::Text : State::Tag;
            }
            break;
        case State::Tag:
            // A quote switches to Quoted, so a '>' inside an attribute value does not end the tag.
            if (c == '"' || c == '\'') {
                quote_ = c;
                state_ = State::Quoted;
            } else if (c == '>') {
                state_ = State::Text;
            }
            break;
        case State::Quoted:
            if (c == quote_)
                state_ = State::Tag;
            break;
        case State::Comment:
            // The window was cleared on entry, so the dashes of "<!--" are not reused: "<!-->"
            // does not close the comment.
            if (lastAre("-->"))
                state_ = State::Text;
            break;
        case State::Instruction:
            // Unlike comments, the window is not cleared on entry, so the '?' that opened the
            // instruction can take part in its "?>".
            if (lastAre("?>"))
                state_ = State::Text;
            break;
        case State::Text:
        case State::CData: break;
        }
    }
}

} // namespace karvel
