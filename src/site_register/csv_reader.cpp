// SPDX-License-Identifier: GPL-3.0-or-later
#include "csv_reader.h"

namespace karvel {

// Collects every row; nothing is returned if the reading throws.
std::vector<std::vector<std::string>> readCsv(std::string_view text)
{
    std::vector<std::vector<std::string>> rows;
    // Moving the row out is allowed because readCsvRows clears it after each callback.
    readCsvRows(text, [&rows](std::vector<std::string>& row, std::size_t, RowEnd) { rows.push_back(std::move(row)); });
    return rows;
}

void readCsvRows(std::string_view text,
                 const std::function<void(std::vector<std::string>& row, std::size_t line, RowEnd end)>& onRow)
{
    std::vector<std::string> row;
    std::string field;
    // line counts every LF, also those inside quoted fields; rowLine keeps the line where the
    // current row began.
    std::size_t line = 1;
    std::size_t rowLine = 1;
    std::size_t at = 0;
    // A quote is special only at a field's start. Once text has begun, a quote is taken as it is:
    // ab"c reads as ab"c.
    bool fieldStarted = false;
    const auto endField = [&] {
        row.push_back(std::move(field));
        field.clear();
        fieldStarted = false;
    };
    const auto endRow = [&](RowEnd end) {
        endField();
        onRow(row, rowLine, end);
        row.clear();
    };
    while (at < text.size()) {
        const char c = text[at];
        if (c == '"' && !fieldStarted) {
            const std::size_t opened = line;
            ++at;
            for (;;) {
                if (at >= text.size())
                    throw CsvError(opened, "a quoted field is not closed");
                if (text[at] == '"') {
                    if (at + 1 < text.size() && text[at + 1] == '"') {
                        field += '"';
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                if (text[at] == '\n')
                    ++line;
                field += text[at++];
            }
            fieldStarted = true;
            // After a closing quote only a comma, an LF, a CR or the end may follow.
            if (at < text.size() && text[at] != ',' && text[at] != '\n' && text[at] != '\r')
                throw CsvError(line, "text after a closing quote");
            continue;
        }
        if (c == ',') {
            endField();
            ++at;
        } else if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
            endRow(RowEnd::LineBreak);
            at += 2;
            rowLine = ++line;
        } else if (c == '\n') {
            endRow(RowEnd::LineBreak);
            ++at;
            rowLine = ++line;
        } else {
            field += c;
            fieldStarted = true;
            ++at;
        }
    }
    // Text ending with a line break makes no extra empty row, and empty text gives none. "a,"
    // still gives the row ["a", ""] because the row already holds "a".
    if (fieldStarted || !row.empty())
        endRow(RowEnd::EndOfText);
}

// Every field is quoted and each quote doubled: say "hi" becomes "say ""hi""".
std::string csvField(std::string_view value)
{
    std::string out = "\"";
    for (char c : value) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

} // namespace karvel
