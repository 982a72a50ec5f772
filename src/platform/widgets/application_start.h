// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

namespace karvel::platform {

// What the program asks of Qt while the application object is made: made
// before it, `apply()` once it is made (the environment given back to the
// programs KARVEL starts: the browser, the system information).
//
// - The look is the same on every desktop. A desktop's platform theme
//   (GTK's, KDE's) sets colours, fonts and dialogs of its own, which reach
//   what the windows do not pin, and a dark one makes typed text vanish
//   into its field: Qt's generic theme is used instead, and Fusion.
// - Under Wayland the window runs through XWayland where there is one: a
//   Wayland window can neither stay on top nor keep out of the taskbar.
class ApplicationStart {
public:
    ApplicationStart();
    ApplicationStart(const ApplicationStart&) = delete;
    ApplicationStart& operator=(const ApplicationStart&) = delete;
    void apply();

private:
    struct Saved {
        const char* name;
        bool set;
        QByteArray value;
    };
    Saved theme_;
    Saved platform_;
};

// The Qt platform the program asks for, from the session's variables: "xcb"
// under Wayland where XWayland serves a display; none (Qt's own choice)
// otherwise, or when the user named one.
QByteArray platformUnderWayland(const QByteArray& waylandDisplay, const QByteArray& x11Display,
                                const QByteArray& platformAsked);

} // namespace karvel::platform
