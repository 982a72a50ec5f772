// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <QObject>
#include <QString>
#include <QTimer>

#include "main_window_services.h"
#include "site_register/record_source.h"

namespace karvel::main_window {

// "Fusionner un registre...", from the window's right-click menu: another
// replica of the register (a conflict file a synchronising tool left beside
// it, or the register brought from another machine) merged into the one in use, record by
// record, after the user has seen what it would do. Nothing is done while
// `locked()` says so.
class RegisterMerging : public QObject, public RecordSourceObserver {
    Q_OBJECT
public:
    RegisterMerging(MainWindowServices& services, std::optional<RecordSource>& records, std::function<bool()> locked,
                    QObject* parent);

    void mergeRegister();
    // The conflict files of the register that a synchronising tool left beside it
    // (see conflictFilesOf): each read off the window's thread, merged at
    // once, in one save, and removed (the very file merged, nothing else)
    // once that save is on disk, the user told what came in. One under
    // another master password is merged once it is given; the user may
    // refuse the question for every conflict file at once. The conflict files that cannot be
    // merged are left where they are and said in one box. Either way they
    // are not looked at again before the next start.
    // Each look merges back first what this machine wrote that the
    // register, replaced from outside, lacks (takeBackOwnState).
    void takeUpConflictFiles();
    // The register's folder changed: the register and its conflict files
    // are looked at once it has been quiet a moment.
    void conflictFilesMayHaveCome();
    static constexpr std::chrono::milliseconds QuietFor{1500};
    // The register is locked: every conflict file held open lets go of its records
    // and its key.
    void letConflictFilesGo();
    // The register file, replaced from outside, may lack what this machine
    // wrote: merged back now.
    void takeBackOwnState();
    // Whatever brought this machine's own state back (a change, another
    // instance's save taken up), the user is told.
    void recordsChanged() override;

private:
    // A conflict file opened, with the file as it was when read.
    struct OpenedConflictFile {
        SiteRegister opened;
        platform::FileIdentity read;
    };
    // What one look at the conflict files did, said once it is over: in one box the
    // conflict files that could not be taken up and why, in one notice those
    // merged.
    struct Round {
        std::vector<std::pair<std::filesystem::path, QString>> left;
        std::size_t merged = 0; // conflict files merged and removed
        MergeSummary brought; // what they brought, together
        std::vector<std::pair<std::filesystem::path, std::error_code>> notRemoved;
        bool writeFailed = false;
    };
    void takeUp(const std::filesystem::path& file, Round& round);
    // The conflict file, opened once a run; none when it cannot be (why, in `round`).
    OpenedConflictFile* openedConflictFile(const std::filesystem::path& file, Round& round);
    void sayWhatCame(const Round& round);
    // The other register opened, with its own master password when the one
    // in use does not open it; none (the user told why) when it cannot be.
    std::optional<SiteRegister> openOther(const std::filesystem::path& file);
    // What a merge did, a line for each kind of change.
    QString summaryLines(const MergeSummary& summary) const;
    void showMergeBox(const QString& text, platform::MsgBox style);

    MainWindowServices& services_;
    std::optional<RecordSource>& records_;
    std::function<bool()> locked_;
    std::set<std::filesystem::path> leftThisRun_;
    std::map<std::filesystem::path, OpenedConflictFile> opened_;
    bool askNoMore_ = false; // the user refused every conflict file's password this run
    std::map<std::filesystem::path, MergeSummary> mergedFrom_; // what each conflict file has brought so far
    QTimer quiet_;
    bool takingUp_ = false;
    bool lookAgain_ = false;
};

} // namespace karvel::main_window
