// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace karvel::platform {

// Qt's own texts (the fields' menus, standard buttons and dialogs) in
// French, and the default locale French, whatever the desktop's language:
// the program speaks French only.
// False when Qt's French translations are not installed.
bool installQtFrench();

// The program's own French forms (the plurals of the texts that count),
// from the compiled translation at `path`. False when there is none.
bool installProgramFrench(const QString& path);

} // namespace karvel::platform
