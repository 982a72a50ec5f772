// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include <QCoreApplication>
#include <QDialog>
#include <QPointer>

#include "about_box_layout.h"
#include "platform/message_box.h"
#include "platform/program_starter.h"
#include "platform/widgets/program_control.h"
#include "store_file.h"

namespace karvel::about {

struct AboutServices {
    platform::MessageBox& messages;
    // Where the machine names its system-information program.
    StoreEntries& store;
    platform::ProgramStarter& programs;
    platform::ProgramControl& program;
};

// The About box: one instance for the whole run. Its window exists only
// while it is open: loaded when shown, unloaded when closed.
class AboutBox {
    Q_DECLARE_TR_FUNCTIONS(AboutBox)

public:
    explicit AboutBox(AboutServices services);
    ~AboutBox();
    AboutBox(const AboutBox&) = delete;
    AboutBox& operator=(const AboutBox&) = delete;

    // Opens the box without blocking: loads it if needed, else brings it to
    // the front.
    void show();
    // The window while loaded, else null.
    QDialog* window() const { return window_; }
    // Its controls, while loaded.
    const AboutBoxControls& controls() const { return controls_; }

    // Starts the system-information program the store names, or says that
    // it is not available.
    void startSystemInformation();

private:
    void load();
    void placeOnScreen();

    AboutServices services_;
    QPointer<QDialog> window_;
    AboutBoxControls controls_{};
};

} // namespace karvel::about
