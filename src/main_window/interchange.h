// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>

#include <QObject>

#include "main_window_services.h"
#include "site_register/record_source.h"

namespace karvel::main_window {

// "Importer..." and "Exporter...", from the window's right-click menu: the
// logins of the tools people come from brought in, and the register taken
// out in what KeePassXC reads. Nothing is done while `locked()` says so.
class Interchange : public QObject {
    Q_OBJECT
public:
    Interchange(MainWindowServices& services, std::optional<RecordSource>& records, std::function<bool()> locked,
                QObject* parent);

    void importRecords();
    void exportRecords();

private:
    MainWindowServices& services_;
    std::optional<RecordSource>& records_;
    std::function<bool()> locked_;
};

} // namespace karvel::main_window
