// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace karvel {

// A CSV file that cannot be read: where, for the message.
class CsvError : public std::runtime_error {
public:
    CsvError(std::size_t line, const std::string& what)
        : std::runtime_error(what)
        , line_(line)
    {
    }
    std::size_t line() const noexcept { return line_; }

private:
    std::size_t line_;
};

// Reads CSV as RFC 4180 writes it (and as password tools export): fields
// separated by commas, quoted fields holding commas, doubled quotes and line
// breaks (CRLF or LF); a last line without its break. Any byte but a quote
// is taken as it is (NUL included). Throws CsvError for a quote left open
// or text after a closing quote.
std::vector<std::vector<std::string>> readCsv(std::string_view text);

// How a row ended: at a line break, or at the end of the text without one
// (the last line of a file written whole, or of a file cut short).
enum class RowEnd { LineBreak, EndOfText };

// The same, one row at a time as it is read, with the line the row starts
// on and how it ended: no more than one row is held. What `row` throws ends
// the reading.
void readCsvRows(std::string_view text,
                 const std::function<void(std::vector<std::string>& row, std::size_t line, RowEnd end)>& row);

// One field as a CSV writer quotes it (always, quotes doubled).
std::string csvField(std::string_view value);

} // namespace karvel
