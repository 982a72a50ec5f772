// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QObject>

#include "main_window_layout.h"
#include "main_window_services.h"
#include "site_register/record_source.h"
#include "site_register/site_register.h"

namespace karvel::main_window {

class RecordEditor;

// Locking the register (Ctrl+L, or when idle) and a new master password:
// the only part of the window that reaches the register itself. A lock
// writes what was typed first (or does not happen), greys what does
// nothing while locked, lets the window drop its records, and sends the
// key and the records out of memory; the master password brings back the
// same record and the same state of the window.
class RegisterLock : public QObject {
    Q_OBJECT
public:
    // `dropRecords` lets go of what shows the record source before it goes;
    // `recordsOpened` shows it again once it is made anew.
    RegisterLock(SiteRegister& siteRegister, const MainWindowControls& ui, RecordEditor& editor,
                 MainWindowServices& services, std::optional<RecordSource>& records, std::function<void()> dropRecords,
                 std::function<void()> recordsOpened, QObject* parent);

    // Makes the record source over the register, its first record current
    // in the editor's fields (at start, and at unlock).
    void openRecords();
    bool isLocked() const noexcept { return locked_; }
    // Locks, or, while locked, asks for the master password.
    void lockOrUnlock();
    void unlock();
    void changeMasterPassword();
    // Sets a control's state, or, while locked, the state it is to have
    // again at unlock.
    void setEnabledUnlessLocked(QWidget* control, bool enabled);

signals:
    // Locked, or unlocked again.
    void lockChanged();

private:
    SiteRegister& register_;
    const MainWindowControls& ui_;
    RecordEditor& editor_;
    MainWindowServices& services_;
    std::optional<RecordSource>& records_;
    std::function<void()> dropRecords_;
    std::function<void()> recordsOpened_;
    bool locked_ = false;
    // What a lock keeps to give back at unlock.
    struct BeforeLock {
        std::optional<RecordBookmark> current;
        std::vector<std::pair<QWidget*, bool>> enabled;
        bool fieldsOpen = false;
    } beforeLock_;
};

} // namespace karvel::main_window
