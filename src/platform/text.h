// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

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

// A file's name as a message shows it to the user.
inline QString displayPath(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

} // namespace karvel::platform
