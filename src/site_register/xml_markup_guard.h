// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <span>

namespace karvel {

// Watches XML as it is fed to the parser, and refuses a piece of markup that
// the parser would have to hold whole: a tag with its attributes, a comment,
// a processing instruction or a declaration of more than `maxMarkupBytes`.
// The parser holds each of these whole before it reports it, and reparses
// what it holds as more comes: a single long attribute in a file that
// inflates to a few hundred MiB takes that memory and minutes. Text and
// CDATA content pass freely: the parser hands them on in pieces.
class XmlMarkupGuard {
public:
    explicit XmlMarkupGuard(std::size_t maxMarkupBytes)
        : max_(maxMarkupBytes)
    {
    }
    // Throws ImportError(OutsizedXml) at the piece of markup that goes
    // beyond the bound, with its line.
    void scan(std::span<const char> bytes);

private:
    enum class State { Text, Open, Bang, Tag, Quoted, Comment, Instruction, CData };

    void refuse() const;

    std::size_t max_;
    State state_ = State::Text;
    std::size_t length_ = 0; // of the markup under way
    char quote_ = 0;
    // The last characters seen, enough to tell "<!--", "<![CDATA[" and the
    // ends of comments, instructions and CDATA sections.
    char recent_[8] = {};
    std::size_t recentCount_ = 0;
    std::size_t line_ = 1;
};

} // namespace karvel
