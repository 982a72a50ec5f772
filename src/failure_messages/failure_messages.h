// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The French text of every failure the user is told of, one place for all:
// each typed problem of the register, the imports and exports, the backup
// archive and the files, mapped to what the message box says.
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include <QString>

#include "backup/archiver.h"
#include "platform/file_io.h"
#include "platform/x11/active_window.h"
#include "platform/x11/typed_text.h"
#include "site_register/one_time_code.h"
#include "site_register/register_error.h"
#include "site_register/site_export.h"
#include "site_register/site_import.h"
#include "site_register/typing_sequence.h"

namespace karvel::failure_messages {

// A write to the register that did not happen (a RegisterError): the typed
// values stay in the fields.
QString unsavedChanges(const std::exception_ptr& failure);

// Why the register's lock could not be taken, naming its file (and its
// owner, when it is another user's); nothing was written.
QString lockNotTaken(const LockNotTaken& error);

// A delete that could not be written: the record is still there.
QString recordNotDeleted(const std::exception_ptr& failure);

// Values typed after Modify in an empty register: no record holds them.
QString noRecordToModify();

// What is wrong with a register file ("est endommagé..."), and the whole
// message of a register that cannot be opened at start.
QString registerFileDefect(FileProblem problem);
QString registerFileProblem(const RegisterFileError& error);

// An export's name as the summary of an import shows it.
QString importFormatName(ImportFormat format);
QString importFailure(const ImportError& error, const std::filesystem::path& file);
QString importTooLarge(const std::filesystem::path& file);
QString nothingToImport(const std::filesystem::path& file, ImportFormat format);
// A RegisterError that kept the records read from being added.
QString importNotWritten(const std::exception_ptr& failure);
// A KeePass database that cannot be imported: a kdbx::KdbxError, or an
// ImportError of its file or of its content (a content too large is said
// as the database's, not as an export's file).
QString databaseImportFailure(const std::exception_ptr& failure, const std::filesystem::path& file);
// Why the key given for a database was refused, as its box says it before
// it asks again: a kdbx::KdbxError (WrongKey, BadKeyFile), or a
// platform::FileIoError of the key file `keyFile`. `withPassword`: whether
// the key had a password part.
QString databaseKeyRefused(const std::exception_ptr& failure, bool withPassword,
                           const std::optional<std::filesystem::path>& keyFile);
// An ExportError, a platform::FileIoError, a RegisterError, a
// kdbx::KdbxError or std::bad_alloc.
QString exportFailure(const std::exception_ptr& failure, const std::filesystem::path& file);

// The merge of another register file, and the conflict files a sync tool
// leaves beside the register.
QString otherRegisterUnusable(const std::filesystem::path& file, FileProblem problem);
QString otherRegisterTooLarge(const std::filesystem::path& file);
// A RegisterError that kept the merge from being written.
QString mergeNotWritten(const std::exception_ptr& failure);
// What this machine wrote that a register replaced from outside lacked
// could not be merged back.
QString ownStateNotMerged(const std::exception_ptr& failure);
QString conflictFileNotMerged(const std::exception_ptr& failure, const std::filesystem::path& file);
// Why a conflict file cannot be opened, as `conflictFilesLeft` lists it.
QString conflictFileTooLarge();
// The conflict files merged but not removed, as a paragraph of the merge's notice.
QString conflictFilesNotRemoved(const std::vector<std::pair<std::filesystem::path, std::error_code>>& files);
// The conflict files that cannot be merged, each with why.
QString conflictFilesLeft(const std::vector<std::pair<std::filesystem::path, QString>>& files);

// Go.
QString noAddress();
QString addressNotOpened(const QString& address);

// The backup and the restore.
QString noMedium();
QString backupTooLarge();
QString backupNotARegister();
QString registerNotReplaced(const std::filesystem::path& registerFile);
QString registerUnreadable(const std::filesystem::path& registerFile);
QString packFailure(const backup::ArchiveError& error, const std::filesystem::path& registerFile,
                    const std::filesystem::path& archive);
QString unpackFailure(const backup::ArchiveError& error, const std::filesystem::path& archive);

// One-time code settings in a record's notes that cannot be used.
QString oneTimeCodeProblem(OneTimeCodeError::Problem problem);

// Auto-type: a record's sequence that cannot be typed, naming the part at
// fault; nothing was typed.
QString typingSequenceRefused(const TypingSequenceError& error);
// A part of the record the keyboard cannot type (`reason`), or {TOTP}
// where the notes hold no one-time code (none); nothing was typed.
QString partNotTypable(SequenceItem::Kind part, std::optional<platform::UntypableReason> reason);
// The window `title` was not made active again: nothing was typed.
QString targetNotActivated(platform::Activation activation, const std::string& title);
// The X server failed while KARVEL typed, or could not be reached (a
// platform::X11Error), or the typing met another error.
QString typingFailed(const std::exception_ptr& failure);

} // namespace karvel::failure_messages
