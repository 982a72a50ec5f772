// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include <QObject>
#include <QString>
#include <QTimer>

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
    // The copies of the register that a synchronising tool left beside it
    // (see conflictCopiesOf): each merged at once, in one save, and removed
    // once that save is on disk, the user told what came in. One under
    // another master password is merged once it is given; one that cannot
    // be merged is left where it is, said once. Either way it is not looked
    // at again before the next start.
    void takeUpConflictCopies();
    // The register's folder changed: its copies are looked at once it has
    // been quiet a moment.
    void conflictCopiesMayHaveCome();
    static constexpr std::chrono::milliseconds QuietFor{1500};

private:
    using AskPassword = std::function<std::optional<SecureBytes>(bool afterWrongPassword)>;
    // Opens another register with the key in use, else with its own master
    // password, asked for with `ask`. None when the user cancels. Throws
    // RegisterFileError, std::bad_alloc.
    std::optional<SiteRegister> open(const std::filesystem::path& file, const AskPassword& ask);
    void takeUp(const std::filesystem::path& copy);
    // The copy, opened once a run; none when it cannot be (the user told).
    SiteRegister* openedCopy(const std::filesystem::path& copy);
    // The other register opened, with its own master password when the one
    // in use does not open it; none (the user told why) when it cannot be.
    std::optional<SiteRegister> openOther(const std::filesystem::path& file);
    QString told(const MergeSummary& summary) const;
    void say(const QString& text, platform::MsgBox style);

    MainWindowServices& services_;
    std::optional<RecordSource>& records_;
    std::function<bool()> locked_;
    std::set<std::filesystem::path> leftThisRun_;
    std::map<std::filesystem::path, SiteRegister> opened_;
    std::map<std::filesystem::path, MergeSummary> mergedFrom_; // what each copy has brought so far
    QTimer quiet_;
    bool takingUp_ = false;
    bool lookAgain_ = false;
};

} // namespace karvel::main_window
