// SPDX-License-Identifier: GPL-3.0-or-later
// The registry export text format, as regedit writes it:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Vendor\Key]
//   "Text"="a value with \"quotes\" and \\ backslashes"
//   "Number"=dword:0000002a
//   "Bytes"=hex:01,02,ff
//   "Expandable"=hex(2):25,00,00,00
//   @="the key's default value"
//
// Lines ending in a backslash go on on the next line; ';' starts a comment
// line. Written here because no library on the system reads it.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

#include <QByteArray>
#include <QString>

#include "store_file.h"

#include "platform/text.h"

namespace karvel::about {

namespace {

// The one error the parsing helpers throw. StoreFile::parse catches it, so it never leaves this
// file.
struct Malformed : std::runtime_error {
    Malformed()
        : std::runtime_error("malformed registry export")
    {
    }
};

// Lower-cases byte by byte. Each char goes through unsigned char because std::tolower takes only
// values in that range or EOF.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Writes a code point as one to four UTF-8 bytes, chosen by its range. Example: 0xE9 is below
// 0x800, so it gives 0xC0 | (0xE9 >> 6) = 0xC3, then 0x80 | (0xE9 & 0x3F) = 0xA9.
void appendUtf8(std::string& out, std::uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Turns the file into UTF-8 text. A file starting FF FE is read as UTF-16LE and must have an even
// size. Any other file is taken byte for byte, minus a UTF-8 byte-order mark, with no check that
// it is valid UTF-8.
std::string decode(std::span<const unsigned char> file)
{
    if (file.size() >= 2 && file[0] == 0xFF && file[1] == 0xFE) {
        if (file.size() % 2 != 0)
            throw Malformed();
        std::string out;
        for (std::size_t i = 2; i < file.size(); i += 2) {
            std::uint32_t unit = file[i] | (file[i + 1] << 8);
            // A high surrogate must be followed by a low one, and both bytes of that next unit are
            // checked to exist first. Example: D83D then DE00 give 0x10000 + (0x3D << 10) + 0x200
            // = 0x1F600.
            if (unit >= 0xD800 && unit < 0xDC00) {
                if (i + 3 >= file.size())
                    throw Malformed();
                const std::uint32_t low = file[i + 2] | (file[i + 3] << 8);
                if (low < 0xDC00 || low >= 0xE000)
                    throw Malformed();
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            } else if (unit >= 0xDC00 && unit < 0xE000) {
                throw Malformed();
            }
            appendUtf8(out, unit);
        }
        return out;
    }
    std::size_t start = 0;
    if (file.size() >= 3 && file[0] == 0xEF && file[1] == 0xBB && file[2] == 0xBF)
        start = 3;
    return std::string(file.begin() + static_cast<std::ptrdiff_t>(start), file.end());
}

// The logical lines: continuations joined, line ends of any kind.
std::vector<std::string> logicalLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string current;
    bool continuing = false;
    std::size_t at = 0;
    // The loop also runs once at the very end, so text that ends in a line break adds one empty
    // line, which the parser skips as blank.
    while (at <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        if (continuing) {
            const auto first = line.find_first_not_of(" \t");
            line = first == std::string::npos ? std::string() : line.substr(first);
        }
        current += line;
        continuing = !current.empty() && current.back() == '\\' && current.find('=') != std::string::npos
                     && current.front() != '[';
        if (continuing)
            current.pop_back();
        else {
            lines.push_back(current);
            current.clear();
        }
        // CR LF counts as one break; a lone CR or a lone LF each ends a line.
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            ++end;
        at = end + 1;
    }
    if (continuing)
        lines.push_back(current);
    return lines;
}

// The root's name spelled out, from its name or abbreviation (lower case).
std::optional<std::string> rootNamed(const std::string& name)
{
    // Each root's full name and short form map to the full name. The lookup needs its input
    // already in lower case.
    static const std::pair<const char*, const char*> roots[] = {
        {"hkey_classes_root", "hkey_classes_root"},
        {"hkcr", "hkey_classes_root"},
        {"hkey_current_user", "hkey_current_user"},
        {"hkcu", "hkey_current_user"},
        {"hkey_local_machine", "hkey_local_machine"},
        {"hklm", "hkey_local_machine"},
        {"hkey_users", "hkey_users"},
        {"hku", "hkey_users"},
        {"hkey_current_config", "hkey_current_config"},
        {"hkcc", "hkey_current_config"},
    };
    for (const auto& [root, spelled] : roots)
        if (name == root)
            return std::string(spelled);
    return std::nullopt;
}

// A key's path as the store files it: lower case, the root spelled out.
std::optional<std::string> keyPath(const std::string& path)
{
    // The root is the text before the first backslash, and the rest is lower-cased as it stands.
    // Example: "HKLM\Software\X" gives "hkey_local_machine\software\x". A path with no backslash
    // is the root alone, and an unknown root gives none.
    const auto slash = path.find('\\');
    const auto root = rootNamed(lower(path.substr(0, slash)));
    if (!root)
        return std::nullopt;
    return slash == std::string::npos ? *root : *root + "\\" + lower(path.substr(slash + 1));
}

// A quoted string starting at text[at] (the opening quote); returns the
// unescaped content and moves `at` past the closing quote.
std::string quoted(const std::string& text, std::size_t& at)
{
    if (at >= text.size() || text[at] != '"')
        throw Malformed();
    std::string out;
    for (++at; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '"') {
            ++at;
            return out;
        }
        if (c == '\\') {
            if (++at >= text.size())
                throw Malformed();
            out += text[at];
        } else {
            out += c;
        }
    }
    throw Malformed();
}

int hexDigit(char c)
{
    // A negative result marks a character that is not a hex digit; it becomes Malformed.
    const int value = platform::hexDigitValue(c);
    if (value < 0)
        throw Malformed();
    return value;
}

std::vector<unsigned char> hexBytes(const std::string& list)
{
    // Reads comma-separated pairs of hex digits, with blanks allowed around each. Example: "01,
    // ff," gives 01 and FF. A blank list gives no bytes, while a lone digit, or two pairs with no
    // comma between them, is malformed.
    std::vector<unsigned char> bytes;
    std::size_t at = 0;
    const auto skipBlanks = [&] {
        while (at < list.size() && (list[at] == ' ' || list[at] == '\t'))
            ++at;
    };
    skipBlanks();
    if (at == list.size())
        return bytes;
    for (;;) {
        skipBlanks();
        if (at + 2 > list.size())
            throw Malformed();
        const int high = hexDigit(list[at]);
        const int low = hexDigit(list[at + 1]);
        bytes.push_back(static_cast<unsigned char>(high * 16 + low));
        at += 2;
        skipBlanks();
        if (at == list.size())
            return bytes;
        if (list[at] != ',')
            throw Malformed();
        ++at;
        skipBlanks();
        if (at == list.size())
            return bytes; // a trailing comma, as exports leave before a continuation
    }
}

// A "Windows Registry Editor Version 5.00" export writes the bytes of its
// texts as the registry holds them, UTF-16LE; the reader hands texts over
// narrow (UTF-8 here), as the A-family functions do.
std::vector<unsigned char> narrowFromUtf16(const std::vector<unsigned char>& bytes)
{
    if (bytes.size() % 2 != 0)
        throw Malformed();
    // Joins byte pairs, low byte first, into UTF-16 units and converts them through QString. The
    // length is passed, so a text's ending NUL survives: 25,00,00,00 gives units 0x0025 and
    // 0x0000, then the bytes 25 00.
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    const QByteArray narrow = QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size())).toUtf8();
    return {narrow.begin(), narrow.end()};
}

StoreFile::Value valueOf(const std::string& text, bool unicodeExport)
{
    StoreFile::Value value;
    if (!text.empty() && text.front() == '"') {
        std::size_t at = 0;
        const std::string content = quoted(text, at);
        if (text.find_first_not_of(" \t", at) != std::string::npos)
            throw Malformed();
        value.kind = StoreFile::Kind::Text;
        value.data.assign(content.begin(), content.end());
        value.data.push_back(0); // stored with its terminator, as the registry holds texts
        return value;
    }
    const std::string head = lower(text.substr(0, text.find(':')));
    if (text.find(':') == std::string::npos)
        throw Malformed();
    const std::string rest = text.substr(text.find(':') + 1);
    // Takes exactly eight hex digits and stores them least significant byte first: dword:0000002a
    // gives 2a 00 00 00.
    if (head == "dword") {
        if (rest.size() != 8)
            throw Malformed();
        std::uint32_t number = 0;
        for (char c : rest)
            number = number * 16 + static_cast<std::uint32_t>(hexDigit(c));
        value.kind = StoreFile::Kind::Number;
        for (int i = 0; i < 4; ++i)
            value.data.push_back(static_cast<unsigned char>(number >> (8 * i)));
        return value;
    }
    if (head == "hex") {
        value.kind = StoreFile::Kind::Bytes;
        value.data = hexBytes(rest);
        return value;
    }
    // The length test leaves at least one character between "hex(" and ")", so hex() falls through
    // to Malformed.
    if (head.size() > 5 && head.starts_with("hex(") && head.back() == ')') {
        const std::string digits = head.substr(4, head.size() - 5);
        if (digits.empty() || digits.size() > 8)
            throw Malformed();
        std::uint32_t type = 0;
        for (char c : digits)
            type = type * 16 + static_cast<std::uint32_t>(hexDigit(c));
        // Any type number of up to eight hex digits is kept, even one that is no enumerator:
        // hex(b), for example, gives 11.
        value.kind = static_cast<StoreFile::Kind>(type);
        value.data = hexBytes(rest);
        // Only the Unicode export holds texts as UTF-16. In REGEDIT4, bytes of kinds 1, 2 and 7
        // are kept as given.
        if (unicodeExport
            && (value.kind == StoreFile::Kind::Text || value.kind == StoreFile::Kind::ExpandableText
                || value.kind == StoreFile::Kind::TextList))
            value.data = narrowFromUtf16(value.data);
        return value;
    }
    throw Malformed();
}

StoreFile parseText(const std::string& text)
{
    StoreFile store;
    const std::vector<std::string> lines = logicalLines(text);
    std::size_t index = 0;
    // Blank lines before the header are skipped. The header must match one of the two texts
    // exactly, including case and trailing blanks.
    while (index < lines.size() && lines[index].find_first_not_of(" \t") == std::string::npos)
        ++index;
    if (index == lines.size())
        throw Malformed();
    const std::string& header = lines[index++];
    const bool unicodeExport = header == "Windows Registry Editor Version 5.00";
    if (!unicodeExport && header != "REGEDIT4")
        throw Malformed();

    // Points into store.keys. std::map keeps element addresses while other keys are added, and a
    // key removal resets this pointer, so values after a [-...] line need a new header.
    StoreFile::Values* current = nullptr;
    for (; index < lines.size(); ++index) {
        const std::string& line = lines[index];
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == ';')
            continue;
        if (line[first] == '[') {
            const auto close = line.rfind(']');
            if (close == std::string::npos || close < first)
                throw Malformed();
            std::string path = line.substr(first + 1, close - first - 1);
            const bool removal = !path.empty() && path.front() == '-';
            if (removal)
                path.erase(0, 1);
            const auto key = keyPath(path);
            if (!key)
                throw Malformed();
            if (removal) {
                store.keys.erase(*key);
                current = nullptr;
            } else {
                // operator[] creates the key when it is new, so a repeated header reopens the same
                // key. A later value of the same name replaces the earlier one.
                current = &store.keys[*key];
            }
            continue;
        }
        if (!current)
            throw Malformed(); // a value outside any key
        std::string name;
        std::size_t at = first;
        // '@' names the default value, which is stored under the empty name.
        if (line[at] == '@')
            ++at;
        else
            name = quoted(line, at);
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
            ++at;
        if (at >= line.size() || line[at] != '=')
            throw Malformed();
        std::string text = line.substr(at + 1);
        const auto start = text.find_first_not_of(" \t");
        text = start == std::string::npos ? std::string() : text.substr(start);
        // A "-" after the leading blanks deletes the value. If no value of that name exists, that
        // is not an error.
        if (text == "-")
            current->erase(lower(name));
        else
            (*current)[lower(name)] = valueOf(text, unicodeExport);
    }
    return store;
}

} // namespace

StoreFile StoreFile::parse(std::span<const unsigned char> file)
{
    // Any Malformed or length_error, from any line, gives an empty store, so one bad line discards
    // every entry. Other exceptions pass through.
    try {
        return parseText(decode(file));
    } catch (const Malformed&) {
        return {};
    } catch (const std::length_error&) {
        return {};
    }
}

StoreFile StoreFile::load(const std::string& path)
{
    // Binary mode keeps the bytes as written, which decode needs in order to see a byte-order mark
    // and CR LF line ends.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return parse(bytes);
}

const StoreFile::Value* StoreFile::find(const std::string& key, const std::string& name) const
{
    // The key goes through keyPath and the name through lower, as when the store was filled, and
    // an unknown root gives null. The returned pointer lives only as long as this store stays
    // unchanged.
    const auto path = keyPath(key);
    if (!path)
        return nullptr;
    const auto values = keys.find(*path);
    if (values == keys.end())
        return nullptr;
    const auto value = values->second.find(lower(name));
    return value == values->second.end() ? nullptr : &value->second;
}

std::optional<StoreFile::Value> StoreInMemory::value(const std::string& key, const std::string& name) const
{
    const StoreFile::Value* found = store_.find(key, name);
    // Returns a copy, so the answer does not depend on this store outliving it.
    return found ? std::optional(*found) : std::nullopt;
}

std::optional<StoreFile::Value> StoreFileEntries::value(const std::string& key, const std::string& name) const
{
    // Reads and parses the whole file on every call, so two calls can see different contents.
    return StoreInMemory(StoreFile::load(path_)).value(key, name);
}

} // namespace karvel::about
