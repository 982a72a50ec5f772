// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup_commands.h"

#include <cerrno>
#include <memory>
#include <new>
#include <string_view>

#include <QCoreApplication>

#include "failure_messages/failure_messages.h"
#include "platform/file_io.h"
#include "platform/text.h"
#include "site_register/password_attempts.h"
#include "site_register/register_error.h"
#include "site_register/unlock_aside.h"

namespace karvel::backup {

namespace {

// QT_TRANSLATE_NOOP only marks these texts for translation; they are translated where used,
// through tr(BackupTitle) or tr(RestoreTitle) in the BackupCommands context.
const char* const BackupTitle = QT_TRANSLATE_NOOP("BackupCommands", "Sauvegarde de la base de données...");
const char* const RestoreTitle = QT_TRANSLATE_NOOP("BackupCommands", "Restauration de la base de données...");

using platform::displayPath;

// This sentence is appended to every message that ends a restore early.
const char* const Unchanged = QT_TRANSLATE_NOOP("BackupCommands", "Le registre actuel n'a pas été modifié.");

// Removes the unpacked register unless it has taken the place of the old one.
class TemporaryFile {
public:
    // Owns the unpacked file's path, not an open file; constructing it creates nothing on disk.
    explicit TemporaryFile(std::filesystem::path path)
        : path_(std::move(path))
    {
    }
    ~TemporaryFile()
    {
        // The error_code overload keeps the removal from throwing out of the destructor. A file
        // that was never written is no error.
        std::error_code ignored;
        if (!kept_)
            std::filesystem::remove(path_, ignored);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const std::filesystem::path& path() const { return path_; }
    void keep() { kept_ = true; }

private:
    std::filesystem::path path_;
    bool kept_ = false;
};

} // namespace

// BackupServices holds references, so every service it names must outlive this object.
BackupCommands::BackupCommands(BackupServices services)
    : services_(services)
{
}

void BackupCommands::onBackup(RecordSource& records)
{
    services_.messages.show(BackupCommands::tr("Insérez votre disquette de sauvegarde dans le lecteur "),
                            platform::MsgBox::Information, BackupCommands::tr(BackupTitle));
    // An empty root means no removable medium is mounted, and nothing is packed.
    const auto medium = services_.medium.root();
    if (!medium) {
        services_.messages.show(failure_messages::noMedium(), platform::MsgBox::Stop, BackupCommands::tr(BackupTitle));
        return;
    }
    const std::filesystem::path archive = *medium / ArchiveName;
    services_.zip.InputPath(records.registerPath());
    services_.zip.OutputPath(archive);
    // The read lock lives only for this try block, so it is released as soon as Pack returns or
    // throws.
    try {
        // Never a file another instance of the program is saving.
        const platform::FileLock noSaveMeanwhile = records.readLock();
        services_.zip.Pack();
    } catch (const LockNotTaken& error) {
        // The lock was held by another instance, belongs to another user, or the wait was
        // cancelled; nothing was written to the medium.
        services_.messages.show(failure_messages::lockNotTaken(error) + tr("\n\nRien n'a été sauvegardé."),
                                platform::MsgBox::Stop, tr(BackupTitle));
    } catch (const RegisterError&) { // the register's lock could not be made
        services_.messages.show(failure_messages::registerUnreadable(records.registerPath()), platform::MsgBox::Stop,
                                tr(BackupTitle));
    } catch (const ArchiveError& error) {
        // packFailure picks its text from the archive problem and its error code; Pack leaves an
        // earlier archive on the medium as it was.
        services_.messages.show(failure_messages::packFailure(error, records.registerPath(), archive),
                                platform::MsgBox::Stop, BackupCommands::tr(BackupTitle));
    }
}

void BackupCommands::onRestore(RecordSource& records)
{
    try {
        // Wrapped so that an allocation failure anywhere in the restore becomes one message, and
        // the register in use is never reached.
        restore(records);
    } catch (const std::bad_alloc&) {
        // A hostile backup may ask more memory than there is; the register
        // in use is untouched.
        services_.messages.show(failure_messages::backupTooLarge() + QStringLiteral("\n\n") + tr(Unchanged),
                                platform::MsgBox::Stop, tr(RestoreTitle));
    }
}

// The archive is unpacked beside the register, opened and checked, and only then made to replace
// the register through adopt. Every early return leaves the unpacked file to TemporaryFile, which
// removes it.
void BackupCommands::restore(RecordSource& records)
{
    services_.messages.show(BackupCommands::tr("Insérez une disquette dans le lecteur pour restituer vos données "),
                            platform::MsgBox::Information, BackupCommands::tr(RestoreTitle));
    const auto medium = services_.medium.root();
    if (!medium) {
        services_.messages.show(failure_messages::noMedium() + QStringLiteral("\n") + BackupCommands::tr(Unchanged),
                                platform::MsgBox::Stop, BackupCommands::tr(RestoreTitle));
        return;
    }
    const std::filesystem::path archive = *medium / ArchiveName;
    const std::filesystem::path& registerFile = records.registerPath();
    // For a register file named site.kv, the backup is unpacked to site.kv.restitution in the same
    // folder.
    TemporaryFile restored(registerFile.parent_path() / (registerFile.filename().string() + ".restitution"));
    services_.zip.InputPath(archive);
    services_.zip.OutputPath(restored.path());
    try {
        // On failure, Unpack leaves its output as it was, so there is nothing beside the register
        // to clean up beyond what TemporaryFile removes.
        services_.zip.Unpack();
    } catch (const ArchiveError& error) {
        services_.messages.show(failure_messages::unpackFailure(error, archive) + QStringLiteral("\n\n")
                                    + BackupCommands::tr(Unchanged),
                                platform::MsgBox::Stop, BackupCommands::tr(RestoreTitle));
        return;
    }

    bool otherPassword = false;
    std::optional<SiteRegister> opened = openRestored(records, restored.path(), otherPassword);
    // openRestored has already told the user why, whether the user cancelled or the file is no
    // register.
    if (!opened)
        return;
    std::filesystem::path kept;
    try {
        kept = records.adopt(restored.path(), std::move(*opened));
        // keep() runs only after adopt succeeds. If adopt throws, the unpacked file is still
        // removed on return.
        restored.keep();
    } catch (const LockNotTaken& error) {
        services_.messages.show(failure_messages::lockNotTaken(error) + QStringLiteral("\n")
                                    + BackupCommands::tr(Unchanged),
                                platform::MsgBox::Stop, BackupCommands::tr(RestoreTitle));
        return;
    } catch (const SaveFailed&) {
        services_.messages.show(failure_messages::registerNotReplaced(registerFile) + QStringLiteral("\n\n")
                                    + BackupCommands::tr(Unchanged),
                                platform::MsgBox::Stop, BackupCommands::tr(RestoreTitle));
        return;
    }
    // The register replaced is kept: what was typed since the backup can be
    // found again.
    QString done = BackupCommands::tr("La sauvegarde a été restituée.");
    // openRestored set this flag when a password other than the one in use opened the backup.
    if (otherPassword)
        done += BackupCommands::tr(" Elle garde son propre mot de passe maître : c'est celui-là qu'il faudra "
                                   "donner au prochain démarrage.");
    done += BackupCommands::tr("\n\nLe registre qu'elle a remplacé est gardé dans\n%1").arg(displayPath(kept));
    services_.messages.show(done, platform::MsgBox::Information, BackupCommands::tr(RestoreTitle));
}

std::optional<SiteRegister> BackupCommands::openRestored(const RecordSource& records,
                                                         const std::filesystem::path& restored, bool& otherPassword)
{
    // Only RegisterFileError is caught here. Other exceptions, such as bad_alloc, go up to
    // onRestore.
    try {
        // A file from outside: its database is checked page by page too.
        const auto locked
            = std::make_shared<LockedRegister>(LockedRegister::read(restored, LockedRegister::Origin::Outside));
        // Sealed under another master password, only that one opens it. Its
        // key derivation runs with the backup's own limits, off the window's
        // thread.
        std::optional<SiteRegister> opened = openOtherRegister(
            records, services_.work, tr("Vérification du mot de passe de la sauvegarde..."), locked,
            [this](bool wrong) { return services_.password.askForBackup(wrong); }, &otherPassword);
        // An empty result here means the user cancelled the password prompt; the register in use
        // is unchanged.
        if (!opened)
            services_.messages.show(BackupCommands::tr("Restitution annulée.\n") + BackupCommands::tr(Unchanged),
                                    platform::MsgBox::Information, BackupCommands::tr(RestoreTitle));
        return opened;
    } catch (const RegisterFileError&) {
        // Any defect of the unpacked file is given one text, without the details of
        // registerFileDefect.
        services_.messages.show(failure_messages::backupNotARegister() + QStringLiteral("\n\n")
                                    + BackupCommands::tr(Unchanged),
                                platform::MsgBox::Stop, BackupCommands::tr(RestoreTitle));
        return std::nullopt;
    }
}

} // namespace karvel::backup
