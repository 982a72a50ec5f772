// SPDX-License-Identifier: GPL-3.0-or-later
#include "register_merging.h"

#include <algorithm>
#include <memory>
#include <new>
#include <system_error>

#include "failure_messages/failure_messages.h"
#include "platform/text.h"
#include "site_register/conflict_files.h"
#include "site_register/password_attempts.h"
#include "site_register/unlock_aside.h"

namespace karvel::main_window {

RegisterMerging::RegisterMerging(MainWindowServices& services, std::optional<RecordSource>& records,
                                 std::function<bool()> locked, QObject* parent)
    : QObject(parent)
    , services_(services)
    , records_(records)
    , locked_(std::move(locked))
{
    quiet_.setSingleShot(true);
    quiet_.setInterval(QuietFor);
    connect(&quiet_, &QTimer::timeout, this, &RegisterMerging::takeUpConflictFiles);
}

void RegisterMerging::showMergeBox(const QString& text, platform::MsgBox style)
{
    services_.messages.show(text, style, tr("Fusion"));
}

QString RegisterMerging::summaryLines(const MergeSummary& summary) const
{
    const auto line = [](const QString& text) { return QStringLiteral("\n– ") + text; };
    return line(tr("%n enregistrement(s) ajouté(s)", "", static_cast<int>(summary.added)))
           + line(tr("%n enregistrement(s) modifié(s)", "", static_cast<int>(summary.changed)))
           + line(tr("%n enregistrement(s) supprimé(s)", "", static_cast<int>(summary.deleted)))
           + line(tr("%n conflit(s) gardé(s) : chaque autre version devient un enregistrement à part", "",
                     static_cast<int>(summary.conflicts)));
}

std::optional<SiteRegister> RegisterMerging::openOther(const std::filesystem::path& file)
{
    try {
        // A file from outside: its database is checked page by page too.
        const std::shared_ptr<LockedRegister> locked
            = readAside(services_.work, tr("Lecture du registre..."), file, LockedRegister::Origin::Outside);
        std::optional<SiteRegister> opened
            = openOtherRegister(*records_, services_.work, tr("Vérification du mot de passe..."), locked,
                                [this](bool wrong) { return services_.passwords.askForOtherRegister(wrong); });
        if (!opened)
            showMergeBox(tr("Fusion annulée : le registre n'a pas changé."), platform::MsgBox::Information);
        return opened;
    } catch (const UnlockCancelled&) {
        showMergeBox(tr("Fusion annulée : le registre n'a pas changé."), platform::MsgBox::Information);
    } catch (const RegisterFileError& error) {
        showMergeBox(failure_messages::otherRegisterUnusable(file, error.problem()), platform::MsgBox::Stop);
    } catch (const std::bad_alloc&) {
        showMergeBox(failure_messages::otherRegisterTooLarge(file), platform::MsgBox::Stop);
    }
    return std::nullopt;
}

void RegisterMerging::takeUpConflictFiles()
{
    // A box's own event loop may see the folder change again (the merge's
    // save changes it): the conflict files are then looked at once more after.
    if (takingUp_) {
        lookAgain_ = true;
        return;
    }
    takingUp_ = true;
    do {
        lookAgain_ = false;
        // The register itself first: replaced from outside, it may lack
        // what this machine wrote, which a conflict file may hold too.
        takeBackOwnState();
        Round round;
        for (const std::filesystem::path& file : conflictFilesOf(records_->registerPath())) {
            // The idle lock may come while a box is open.
            if (locked_() || round.writeFailed)
                break;
            if (!leftThisRun_.contains(file))
                takeUp(file, round);
        }
        sayWhatCame(round);
    } while (lookAgain_ && !locked_());
    takingUp_ = false;
}

void RegisterMerging::conflictFilesMayHaveCome()
{
    // A sync tool puts a conflict file and the register in place in several steps:
    // they are looked at once the folder has been quiet a moment.
    quiet_.start();
}

void RegisterMerging::letConflictFilesGo()
{
    opened_.clear();
}

void RegisterMerging::takeBackOwnState()
{
    if (locked_())
        return;
    try {
        records_->takeBackOwnState();
    } catch (const RegisterError&) {
        showMergeBox(failure_messages::ownStateNotMerged(std::current_exception()), platform::MsgBox::Stop);
    }
}

void RegisterMerging::recordsChanged()
{
    const MergeSummary brought = records_->takeOwnStateReport();
    if (!brought.anything)
        return;
    // Said without waiting, as a conflict file merged is.
    services_.messages.notify(tr("Le registre a été remplacé par un fichier qui n'avait pas tout ce que cette "
                                 "machine y avait écrit ; ce qui manquait a été fusionné :")
                                  + summaryLines(brought),
                              tr("Fusion"));
}

RegisterMerging::OpenedConflictFile* RegisterMerging::openedConflictFile(const std::filesystem::path& file,
                                                                         Round& round)
{
    if (const auto held = opened_.find(file); held != opened_.end())
        return &held->second; // a conflict file is not written again: its password is asked once
    try {
        // Anyone who can write in the folder can put a file under such a
        // name: it is read off the window's thread, its header and size
        // checked first.
        const std::shared_ptr<LockedRegister> locked = readAside(
            services_.work, tr("Lecture d'une copie en conflit du registre..."), file, LockedRegister::Origin::Outside);
        const platform::FileIdentity read = locked->identity();
        std::optional<SiteRegister> other
            = openOtherRegister(*records_, services_.work, tr("Vérification du mot de passe..."), locked,
                                [&](bool wrong) -> std::optional<SecureBytes> {
                                    if (askNoMore_)
                                        return std::nullopt;
                                    ConflictFileAnswer answer = services_.passwords.askForConflictFile(file, wrong);
                                    askNoMore_ = answer.askNoMore;
                                    return std::move(answer.password);
                                });
        if (other)
            return &opened_.emplace(file, OpenedConflictFile{std::move(*other), read}).first->second;
        // Its password not given: asked again at the next start.
    } catch (const UnlockCancelled&) {
        // Its reading stopped by the user: looked at again at the next start.
    } catch (const RegisterFileError& error) {
        round.left.emplace_back(file, failure_messages::registerFileDefect(error.problem()));
    } catch (const std::bad_alloc&) {
        round.left.emplace_back(file, failure_messages::conflictFileTooLarge());
    }
    leftThisRun_.insert(file);
    return nullptr;
}

// A conflict file is merged, then removed only when, a quiet moment after, the
// register on disk is found to hold all of it: a sync tool that put its own
// file over the merge's meanwhile has the file merged again, and no conflict file is
// removed whose content the register lacks. What is removed is the very
// file that was merged: another put under its name since is merged in turn.
void RegisterMerging::takeUp(const std::filesystem::path& file, Round& round)
{
    OpenedConflictFile* other = openedConflictFile(file, round);
    if (!other)
        return;
    try {
        // The merge takes up the file as it is on disk first, and writes
        // nothing when the register holds all of the conflict file already.
        const MergeSummary now = records_->merge(other->opened.table());
        if (now.anything) {
            mergedFrom_[file] += now;
            quiet_.start();
            return;
        }
    } catch (const RegisterError&) {
        leftThisRun_.insert(file);
        opened_.erase(file);
        round.writeFailed = true; // the next conflict files would fail alike: they wait for the next look
        showMergeBox(failure_messages::conflictFileNotMerged(std::current_exception(), file), platform::MsgBox::Stop);
        return;
    }
    const platform::FileIdentity merged = other->read;
    opened_.erase(file);
    ConflictFileRemoval removal = ConflictFileRemoval::Removed;
    try {
        removal = removeMergedConflictFile(file, records_->registerPath(), merged);
    } catch (const platform::FileIoError& error) {
        round.notRemoved.emplace_back(file, error.code());
    }
    if (removal == ConflictFileRemoval::NotTheFileMerged) {
        quiet_.start();
        return;
    }
    leftThisRun_.insert(file);
    round.brought += mergedFrom_[file];
    mergedFrom_.erase(file);
    ++round.merged;
}

void RegisterMerging::sayWhatCame(const Round& round)
{
    if (round.merged > 0) {
        QString notice = round.merged == 1
                             ? tr("Une copie en conflit du registre, laissée par l'outil de synchronisation, a été "
                                  "fusionnée :")
                             : tr("%n copies en conflit du registre, laissées par l'outil de synchronisation, ont été "
                                  "fusionnées :",
                                  "", static_cast<int>(round.merged));
        notice += summaryLines(round.brought);
        if (!round.notRemoved.empty())
            notice += QStringLiteral("\n\n") + failure_messages::conflictFilesNotRemoved(round.notRemoved);
        // Said without waiting: the sync tool may bring more meanwhile.
        services_.messages.notify(notice, tr("Fusion"));
    }
    if (!round.left.empty())
        showMergeBox(failure_messages::conflictFilesLeft(round.left), platform::MsgBox::Stop);
}

void RegisterMerging::mergeRegister()
{
    if (locked_())
        return;
    const auto file = services_.files.fileToOpen(tr("Fusionner un registre"),
                                                 tr("Registres KARVEL (*.mdb);;Tous les fichiers (*)"));
    if (!file)
        return;
    std::error_code unused;
    if (std::filesystem::equivalent(*file, records_->registerPath(), unused)) {
        showMergeBox(tr("C'est le registre ouvert : il n'y a rien à fusionner."), platform::MsgBox::Information);
        return;
    }
    std::optional<SiteRegister> other = openOther(*file);
    if (!other)
        return;
    MergeSummary preview;
    try {
        // What the user is shown is what the merge will meet: what was typed
        // written, what another instance of the program saved taken up.
        records_->writePending();
        records_->followDisk();
        preview = records_->previewMerge(other->table());
    } catch (const RegisterError&) {
        showMergeBox(failure_messages::mergeNotWritten(std::current_exception()), platform::MsgBox::Stop);
        return;
    }
    if (!preview.anything) {
        showMergeBox(tr("Le registre\n%1\nn'apporte rien que le registre ouvert n'ait déjà : il n'a pas changé.")
                         .arg(platform::displayPath(*file)),
                     platform::MsgBox::Information);
        return;
    }
    const platform::MsgBoxAnswer answer = services_.messages.show(
        tr("La fusion du registre\n%1\ndans le registre ouvert donnera :").arg(platform::displayPath(*file))
            + summaryLines(preview) + tr("\n\nLe fichier choisi ne sera pas modifié. Fusionner ?"),
        platform::MsgBox::YesNo + platform::MsgBox::Question, tr("Fusion"));
    if (answer != platform::MsgBoxAnswer::Yes) {
        showMergeBox(tr("Fusion annulée : le registre n'a pas changé."), platform::MsgBox::Information);
        return;
    }
    MergeSummary done;
    try {
        done = records_->merge(other->table());
    } catch (const RegisterError&) {
        showMergeBox(failure_messages::mergeNotWritten(std::current_exception()), platform::MsgBox::Stop);
        return;
    }
    showMergeBox(tr("Fusion terminée :") + summaryLines(done), platform::MsgBox::Information);
}

} // namespace karvel::main_window
