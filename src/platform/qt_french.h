// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace karvel::platform {

// Qt's own texts (the fields' menus, standard buttons and dialogs) in
// French, whatever the desktop's language: the program speaks French only.
// False when Qt's French translations are not installed.
bool installQtFrench();

} // namespace karvel::platform
