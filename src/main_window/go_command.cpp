// SPDX-License-Identifier: GPL-3.0-or-later
#include <QLineEdit>

#include "failure_messages/failure_messages.h"
#include "main_window.h"
#include "platform/text.h"
#include "site_register/site_address.h"

namespace karvel::main_window {

// Go: opens the address as the field shows it now, saved or not, behind
// "http://" unless it begins with a scheme of its own ("https://"); nothing
// is trimmed, checked or stripped.
void MainWindow::onGo()
{
    if (ui_.addressField->text() == QString()) {
        services_.messages.show(failure_messages::noAddress(), platform::MsgBox::Stop, QString());
        return;
    }
    openAddress(platform::toQt(addressToOpen(platform::fromQt(ui_.addressField->text()))));
}

void MainWindow::openAddress(const QString& text)
{
    try {
        services_.browser.open(text);
    } catch (const platform::UrlOpenError&) {
        services_.messages.show(failure_messages::addressNotOpened(text), platform::MsgBox::Stop, QString());
    }
}

} // namespace karvel::main_window
