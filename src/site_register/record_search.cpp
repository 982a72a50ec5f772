// SPDX-License-Identifier: GPL-3.0-or-later
#include "record_search.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

#include <QList>
#include <QString>

#include "platform/text.h"

namespace karvel {

namespace {

// Qt's normalisation of a text takes time that grows with the square of its
// length: megabytes of notes took minutes. Longer texts are decomposed a
// character at a time instead, through the same tables; the order Qt would
// give the marks does not matter once they are left out.
constexpr qsizetype WholeUpTo = 4096;

bool keptInSearchForm(QChar c)
{
    return !c.isMark() && c != QChar(0) && c != QChar(0x1f);
}

// An ASCII character in search form: its lower case, and nothing for the
// separators of the search's own text.
void appendFoldedAscii(char c, std::string& plain)
{
    if (c != '\0' && c != '\x1f')
        plain += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The search form of a long text, written straight as UTF-8: ASCII as its
// lower case, any other character decomposed as far as Qt's tables go
// (compatibility forms included), its marks left out and its case folded,
// each different one worked out once.
class LongTextFolder {
public:
    std::string fold(const QString& text)
    {
        std::string plain;
        plain.reserve(static_cast<std::size_t>(text.size()));
        for (qsizetype at = 0; at < text.size(); ++at) {
            const QChar unit = text.at(at);
            const char16_t u = unit.unicode();
            if (u < 0x80) {
                appendFoldedAscii(static_cast<char>(u), plain);
                continue;
            }
            char32_t c = u;
            if (unit.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
                c = QChar::surrogateToUcs4(unit, text.at(++at));
            auto known = folded_.find(c);
            if (known == folded_.end()) {
                QString kept;
                for (const QChar part : decomposed(c))
                    if (keptInSearchForm(part))
                        kept += part;
                known = folded_.emplace(c, platform::fromQt(kept.toCaseFolded())).first;
            }
            plain += known->second;
        }
        return plain;
    }

private:
    static QString decomposed(char32_t c)
    {
        const QString parts = QChar::decomposition(c);
        if (parts.isEmpty())
            return QString::fromUcs4(&c, 1);
        QString done;
        for (const uint part : parts.toUcs4())
            done += decomposed(static_cast<char32_t>(part));
        return done;
    }

    std::unordered_map<char32_t, std::string> folded_;
};

} // namespace

std::string searchForm(std::string_view utf8)
{
    // Most texts are ASCII, whose search form is its lower case: folded
    // here, without the decoding the others need.
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string plain;
        plain.reserve(utf8.size());
        for (const char c : utf8)
            appendFoldedAscii(c, plain);
        return plain;
    }
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    if (text.size() > WholeUpTo)
        return LongTextFolder().fold(text);
    QString plain;
    plain.reserve(text.size());
    for (const QChar c : text.normalized(QString::NormalizationForm_KD))
        if (keptInSearchForm(c))
            plain += c;
    return platform::fromQt(plain.toCaseFolded());
}

RecordSearch::RecordSearch(const SiteTable& table)
{
    struct Folded {
        std::string site;
        std::string rest; // address, user name and notes
    };
    std::vector<Folded> folded;
    table.visitSearchable([&](RecordBookmark bookmark, std::string_view site, std::string_view adresse,
                              std::string_view Nom, std::string_view notes) {
        entries_.push_back({bookmark, std::string(site), std::string(adresse), std::string(Nom)});
        folded.push_back(
            {searchForm(site), searchForm(adresse) + '\x1f' + searchForm(Nom) + '\x1f' + searchForm(notes)});
    });
    std::vector<std::size_t> order(entries_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return folded[a].site < folded[b].site; });
    std::vector<Entry> sorted;
    sorted.reserve(entries_.size());
    starts_.reserve(entries_.size());
    for (const std::size_t index : order) {
        sorted.push_back(std::move(entries_[index]));
        starts_.push_back(text_.size());
        text_ += folded[index].site;
        text_ += '\x1f';
        text_ += folded[index].rest;
        text_ += '\0';
    }
    entries_ = std::move(sorted);
}

std::vector<std::size_t> RecordSearch::matches(std::string_view query) const
{
    const std::string wanted = searchForm(query);
    std::vector<std::size_t> found;
    if (wanted.empty()) {
        found.resize(entries_.size());
        std::iota(found.begin(), found.end(), std::size_t{0});
        return found;
    }
    const std::string_view text(text_);
    std::size_t at = text.find(wanted);
    while (at != std::string_view::npos) {
        // The entry the match is in; the scan goes on from the next one.
        const auto next = std::upper_bound(starts_.begin(), starts_.end(), at);
        found.push_back(static_cast<std::size_t>(next - starts_.begin()) - 1);
        if (next == starts_.end())
            break;
        at = text.find(wanted, *next);
    }
    return found;
}

} // namespace karvel
