// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>

#include <QString>

namespace karvel::platform {

// The boxes that choose a file to read or to write. None means Cancel.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    // `filters` as Qt writes them: "Texte (*.csv);;XML (*.xml)".
    virtual std::optional<std::filesystem::path> fileToOpen(const QString& title, const QString& filters) = 0;
    virtual std::optional<std::filesystem::path> fileToSave(const QString& title, const QString& filters) = 0;
};

} // namespace karvel::platform
