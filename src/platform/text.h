// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <QList>
#include <QString>
#include <QStringDecoder>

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

// Whether `bytes` are UTF-8, checked a piece at a time, so that no decoded
// copy of a large text is ever held.
inline bool isUtf8(std::string_view bytes)
{
    constexpr qsizetype Piece = 1 << 16;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    std::vector<QChar> out(static_cast<std::size_t>(decoder.requiredSpace(Piece)));
    for (std::size_t at = 0; at < bytes.size(); at += Piece) {
        const QByteArrayView piece(bytes.data() + at,
                                   std::min<qsizetype>(Piece, static_cast<qsizetype>(bytes.size() - at)));
        decoder.appendToBuffer(out.data(), piece);
        if (decoder.hasError())
            return false;
    }
    decoder.appendToBuffer(out.data(), QByteArrayView()); // a sequence cut at the end
    return !decoder.hasError();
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
