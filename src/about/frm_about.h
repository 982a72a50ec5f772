// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include <QCoreApplication>
#include <QDialog>
#include <QPointer>

#include "frm_about_layout.h"
#include "platform/message_box.h"
#include "platform/program_starter.h"
#include "platform/registry.h"
#include "platform/widgets/program_control.h"

namespace karvel::about {

struct AboutServices {
    platform::MessageBox& messages;
    platform::Registry& registry;
    platform::ProgramStarter& programs;
    platform::ProgramControl& program;
};

// The About box: one instance for the whole run. Its window exists only
// while it is open: loaded when shown, unloaded when closed.
class frmAbout {
    Q_DECLARE_TR_FUNCTIONS(frmAbout)

public:
    explicit frmAbout(AboutServices services);
    ~frmAbout();
    frmAbout(const frmAbout&) = delete;
    frmAbout& operator=(const frmAbout&) = delete;

    // Opens the box without blocking: loads it if needed, else brings it to
    // the front.
    void Show();
    // The window while loaded, else null.
    QDialog* window() const { return window_; }
    // Its controls, while loaded.
    const frmAboutControls& controls() const { return controls_; }

    // Finds the system-information tool through the registry and starts it,
    // or says that it is not available.
    void StartSysInfo();
    // Reads one registry value as text: -1 when read, 0 when not. Throws
    // std::invalid_argument for a value of 0 bytes.
    int GetKeyValue(platform::HKEY& KeyRoot, std::string& KeyName, std::string& SubKeyRef, std::string& KeyVal);

private:
    void Load();
    void placeOnScreen();

    AboutServices services_;
    QPointer<QDialog> window_;
    frmAboutControls controls_{};
};

} // namespace karvel::about
