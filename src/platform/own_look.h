// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

namespace karvel::platform {

// The program looks the same on every desktop. A desktop's platform theme
// (GTK's, KDE's) sets colours, fonts and dialogs of its own, which reach
// what the windows do not pin, and a dark one makes typed text vanish into
// its field: Qt's generic theme is used instead, and the Fusion style.
// Made before the application object (Qt chooses its theme while that one
// is made); `apply()` once it is made gives the programs KARVEL starts (the
// browser, the system information) the desktop's choice back.
class OwnLook {
public:
    OwnLook();
    OwnLook(const OwnLook&) = delete;
    OwnLook& operator=(const OwnLook&) = delete;
    void apply();

private:
    bool hadTheme_;
    QByteArray theme_;
};

} // namespace karvel::platform
