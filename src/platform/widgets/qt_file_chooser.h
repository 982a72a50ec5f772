// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/file_chooser.h"

class QWidget;

namespace karvel::platform {

// Qt's file boxes (in French with Qt's translations), starting in the home
// folder: never on the backup medium unless the user goes there.
class QtFileChooser : public FileChooser {
public:
    void setOwner(QWidget* owner) { owner_ = owner; }
    std::optional<std::filesystem::path> fileToOpen(const QString& title, const QString& filters) override;
    std::optional<std::filesystem::path> fileToSave(const QString& title, const QString& filters) override;

private:
    QWidget* owner_ = nullptr;
};

} // namespace karvel::platform
