// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QCoreApplication>

#include "archiver.h"
#include "platform/background_work.h"
#include "platform/message_box.h"
#include "platform/removable_medium.h"
#include "site_register/record_source.h"
#include "site_register/secure_bytes.h"

namespace karvel::backup {

// Asks for the master password of a backup sealed under another password
// than the one in use. An empty optional means Cancel.
class BackupPasswordPrompt {
public:
    virtual ~BackupPasswordPrompt() = default;
    virtual std::optional<SecureBytes> askForBackup(bool afterWrongPassword) = 0;
};

struct BackupServices {
    Archiver& zip;
    platform::RemovableMedium& medium;
    platform::MessageBox& messages;
    BackupPasswordPrompt& password;
    platform::BackgroundWork& work; // the derivation of another master password's key
};

// "Sauvegarde" and "Restitution": the register file packed into site.pat on
// the removable medium, and back, for the record source of the window that
// gives the command. Neither touches the fields or the command buttons.
// Every failure is said in French and leaves every file as it was.
class BackupCommands {
    Q_DECLARE_TR_FUNCTIONS(BackupCommands)

public:
    static constexpr const char* ArchiveName = "site.pat";

    explicit BackupCommands(BackupServices services);

    void onBackup(RecordSource& records); // Sauvegarde
    void onRestore(RecordSource& records); // Restitution

private:
    void restore(RecordSource& records);
    // The register unpacked from the archive, opened and checked before it
    // replaces the one in use; empty when it cannot or must not (the user
    // was told why). `otherPassword` tells whether another master password
    // than the one in use opened it.
    std::optional<SiteRegister> openRestored(const RecordSource& records, const std::filesystem::path& restored,
                                             bool& otherPassword);

    BackupServices services_;
};

} // namespace karvel::backup
