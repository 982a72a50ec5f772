// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <QByteArrayView>
#include <QList>
#include <QString>

namespace karvel::platform {

// The register keeps its texts as UTF-8 bytes, NULs included; the windows
// speak QString. Every crossing goes through these two.
inline QString toQt(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string fromQt(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return {utf8.constData(), static_cast<std::size_t>(utf8.size())};
}

// Whether `bytes` are UTF-8 (no overlong form, no surrogate, nothing past
// U+10FFFF, no sequence cut short), checked in one pass over the bytes as
// they lie: no decoded copy of a large text is ever held, and no piece
// boundary can fall inside a character.
inline bool isUtf8(std::string_view bytes)
{
    return QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())).isValidUtf8();
}

// The value of one hexadecimal digit, in either case; -1 for any other
// character.
constexpr int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Whether two texts are the same but for the case of ASCII letters (schemes,
// keys and names that files write in any case).
constexpr bool sameIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    constexpr auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size()
           && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// A text from outside (a file's name, a user's name) as a message shows it:
// its control characters made visible, so that it cannot start lines of its
// own in the message, hide a part of it or turn its writing direction. The
// first 32 and DEL show as their control pictures (a line break as "␊"),
// the others, format characters and separators, as <U+202E>.
inline QString displayText(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (const uint point : text.toUcs4()) {
        const auto c = static_cast<char32_t>(point);
        if (c < 0x20 || c == 0x7F) {
            shown += QChar(c == 0x7F ? char16_t{0x2421} : static_cast<char16_t>(0x2400 + c));
            continue;
        }
        switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            shown += QStringLiteral("<U+%1>").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0')).toUpper();
            break;
        default: shown += QString::fromUcs4(&c, 1);
        }
    }
    return shown;
}

inline QString displayText(const std::string& text)
{
    return displayText(toQt(text));
}

// A file's name as a message shows it to the user (see displayText).
inline QString displayPath(const std::filesystem::path& path)
{
    return displayText(QString::fromStdString(path.string()));
}

} // namespace karvel::platform
