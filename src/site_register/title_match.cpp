// SPDX-License-Identifier: GPL-3.0-or-later
#include "title_match.h"

#include "record_search.h"
#include "site_address.h"

namespace karvel {

namespace {

// A letter or a digit of any script: every byte of a character beyond
// ASCII counts as one, so a word never ends inside "crème" or "東京".
bool inWord(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool standsAsWords(std::string_view text, std::string_view words)
{
    // An empty needle would be found at every place, so it names nothing.
    if (words.empty())
        return false;
    // Each occurrence is tried in turn, restarting one byte past the last, so a later or
    // overlapping match can still stand as words when an earlier one is glued to letters.
    for (std::size_t at = text.find(words); at != std::string_view::npos; at = text.find(words, at + 1)) {
        const std::size_t end = at + words.size();
        // A boundary is needed only where the matched text itself begins with a word character:
        // for "exemple.fr" in "monexemple.fr", at is 3 and the 'n' before it is in a word, so that
        // match fails.
        const bool startsWord = at == 0 || !inWord(text[at - 1]) || !inWord(words.front());
        const bool endsWord = end == text.size() || !inWord(text[end]) || !inWord(words.back());
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::string hostOf(std::string_view adresse)
{
    std::string_view host = trimmed(adresse);
    if (hasScheme(host))
        host.remove_prefix(host.find("://") + 3);
    host = host.substr(0, host.find_first_of("/?#"));
    // The last '@' ends the user part, so "a@b@host" leaves "host".
    if (const std::size_t user = host.rfind('@'); user != std::string_view::npos)
        host.remove_prefix(user + 1);
    // A colon ends the host only when no ']' is present, so a bracketed address such as
    // "[::1]:8080" keeps its whole text.
    if (const std::size_t port = host.rfind(':');
        port != std::string_view::npos && host.find(']') == std::string_view::npos)
        host = host.substr(0, port);
    while (!host.empty() && host.back() == '.')
        host.remove_suffix(1);
    std::string plain = searchForm(host);
    if (plain.starts_with("www."))
        plain.erase(0, 4);
    return plain;
}

bool titleNames(std::string_view titleSearchForm, std::string_view site, std::string_view adresse)
{
    return standsAsWords(titleSearchForm, searchForm(trimmed(site))) || standsAsWords(titleSearchForm, hostOf(adresse));
}

std::vector<RecordBookmark> recordsNamedIn(const SiteTable& table, std::string_view title)
{
    // The title is put in search form once, not once per record.
    const std::string plainTitle = searchForm(title);
    std::vector<RecordBookmark> named;
    table.visitSearchable([&](RecordBookmark bookmark, std::string_view site, std::string_view adresse,
                              std::string_view, std::string_view) {
        if (titleNames(plainTitle, site, adresse))
            named.push_back(bookmark);
    });
    return named;
}

} // namespace karvel
