// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <QObject>

#include "main_window_layout.h"
#include "platform/secret_clipboard.h"
#include "site_register/record_source.h"

class QMenu;
class QTimer;

namespace karvel::main_window {

// Copying the user name, the password and the address: from the fields, by
// key and by menu, and from a row of the list. Every copy is the
// clipboard's secret one, marked for clipboard managers and cleared after a
// delay. Nothing is copied while `locked()` says so.
class SecretCopies : public QObject {
    Q_OBJECT
public:
    SecretCopies(const MainWindowControls& ui, platform::SecretClipboard& clipboard,
                 std::chrono::milliseconds clearsAfter, std::optional<RecordSource>& records,
                 std::function<bool()> locked, QObject* parent);

    void copyUserName();
    // The masked field never gives its text otherwise.
    void copyPassword();
    void copyAddress();
    // The user name, password or address of the list's row.
    void copyUserNameOf(int row);
    void copyPasswordOf(int row);
    void copyAddressOf(int row);

    // The password field's own "Copier" and "Couper" made secret copies.
    void takeOverCopyActions(QMenu& menu);
    // Takes back what the program copied, where it is still there.
    void clear();
    // Any text copied as the others are: marked, and cleared after the delay.
    void copySecret(const QString& text);

protected:
    // The fields' copying keys.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool takeCopyKeys(QObject* watched, QEvent* event);
    bool takePasswordCopy(QObject* watched, QEvent* event);
    void copyPasswordSelection(bool cut);
    void copyFromRow(int row, const std::function<QString(const SiteRecord&)>& part);

    const MainWindowControls& ui_;
    platform::SecretClipboard& clipboard_;
    std::optional<RecordSource>& records_;
    std::function<bool()> locked_;
    QTimer* clearing_;
};

} // namespace karvel::main_window
