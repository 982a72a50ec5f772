// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>

#include <QObject>
#include <QString>

#include "main_window_services.h"
#include "site_register/record_source.h"

namespace karvel::main_window {

// "Fusionner un registre...", from the window's right-click menu: another
// copy of the register (the one a synchronising tool left beside it, or
// one brought from another machine) merged into the one in use, record by
// record, after the user has seen what it would do. Nothing is done while
// `locked()` says so.
class RegisterMerging : public QObject {
    Q_OBJECT
public:
    RegisterMerging(MainWindowServices& services, std::optional<RecordSource>& records, std::function<bool()> locked,
                    QObject* parent);

    void mergeRegister();

private:
    // The other register opened, with its own master password when the one
    // in use does not open it; none (the user told why) when it cannot be.
    std::optional<SiteRegister> openOther(const std::filesystem::path& file);
    QString told(const MergeSummary& summary) const;
    void say(const QString& text, platform::MsgBox style);

    MainWindowServices& services_;
    std::optional<RecordSource>& records_;
    std::function<bool()> locked_;
};

} // namespace karvel::main_window
