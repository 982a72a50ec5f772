// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt_file_chooser.h"

#include <QDir>
#include <QFileDialog>

namespace karvel::platform {

namespace {

// Shows Qt's open or save dialog, starting in the home folder and parented to owner_. The chosen
// name becomes a path. An empty name, which the dialogs return when cancelled, becomes no path.
std::optional<std::filesystem::path> chosen(const QString& file)
{
    if (file.isEmpty())
        return std::nullopt;
    return std::filesystem::path(file.toStdString());
}

} // namespace

std::optional<std::filesystem::path> QtFileChooser::fileToOpen(const QString& title, const QString& filters)
{
    return chosen(QFileDialog::getOpenFileName(owner_, title, QDir::homePath(), filters));
}

std::optional<std::filesystem::path> QtFileChooser::fileToSave(const QString& title, const QString& filters)
{
    return chosen(QFileDialog::getSaveFileName(owner_, title, QDir::homePath(), filters));
}

} // namespace karvel::platform
