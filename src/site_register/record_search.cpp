// SPDX-License-Identifier: GPL-3.0-or-later
#include "record_search.h"

#include <algorithm>
#include <numeric>

#include <QString>

#include "platform/text.h"

namespace karvel {

std::string searchForm(std::string_view utf8)
{
    // Most texts are ASCII, whose search form is its lower case: folded
    // here, without the decoding the others need.
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string plain;
        plain.reserve(utf8.size());
        for (const char c : utf8)
            if (c != '\0' && c != '\x1f')
                plain += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        return plain;
    }
    const QString decomposed
        = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).normalized(QString::NormalizationForm_KD);
    QString plain;
    plain.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.isMark() || c == QChar(0) || c == QChar(0x1f))
            continue;
        plain += c;
    }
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
