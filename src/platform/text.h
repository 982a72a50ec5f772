// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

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

// A file's name as a message shows it to the user.
inline QString displayPath(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

} // namespace karvel::platform
