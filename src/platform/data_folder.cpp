// SPDX-License-Identifier: GPL-3.0-or-later
#include "data_folder.h"

#include <QStandardPaths>

namespace karvel::platform {

std::filesystem::path userDataFolder()
{
    // The generic location is shared by all programs rather than named after this one; an empty
    // answer becomes an empty path.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return std::filesystem::path(data.toStdString());
}

} // namespace karvel::platform
