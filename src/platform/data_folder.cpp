// SPDX-License-Identifier: GPL-3.0-or-later
#include "register_location.h"

#include <QStandardPaths>

namespace karvel::platform {

std::filesystem::path registerFilePath()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return std::filesystem::path(data.toStdString()) / "karvel1" / "site.mdb";
}

} // namespace karvel::platform
