// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings_file.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

namespace karvel::platform {

std::filesystem::path userSettingsFile()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return std::filesystem::path(QFile::encodeName(config).toStdString()) / "karvel" / "karvel.conf";
}

SettingsFile::SettingsFile(std::filesystem::path file)
    : file_(std::move(file))
{
}

std::optional<std::string> SettingsFile::value(std::string_view name) const
{
    // A new QSettings is opened on each call, so the next lookup sees any edit to the file. The
    // path goes through QFile::decodeName so that the native bytes come back as the same file
    // name. The name "Group/Key" maps to the key Key under [Group].
    const QSettings settings(QFile::decodeName(QByteArray::fromStdString(file_.native())), QSettings::IniFormat);
    const QVariant value = settings.value(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    if (!value.isValid())
        return std::nullopt;
    // A value with a comma is read as a list: its parts as they were written.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(',')).toStdString();
    return value.toString().toStdString();
}

std::string SettingsFile::place() const
{
    // The path as text, for messages that tell the user where to write a setting.
    return file_.string();
}

} // namespace karvel::platform
