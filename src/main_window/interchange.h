// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QObject>

#include "main_window_services.h"
#include "site_register/record_source.h"

namespace karvel::main_window {

struct ImportReading;

// "Importer..." and "Exporter...", from the window's right-click menu: the
// logins of the tools people come from brought in (their exports, and
// KeePass databases opened with their key), and the register taken out in
// what KeePassXC reads. Nothing is done while `locked()` says so.
class Interchange : public QObject {
    Q_OBJECT
public:
    Interchange(MainWindowServices& services, std::optional<RecordSource>& records, std::function<bool()> locked,
                QObject* parent);

    void importRecords();
    void exportRecords();

private:
    // Asks for the key of the database `reading` holds until one opens it,
    // and reads it off the window's thread. False when nothing is to be
    // imported (Annuler, or a failure already said).
    bool openDatabase(const std::shared_ptr<ImportReading>& reading);
    // The register written as a KeePass database under a password asked
    // for it.
    void exportDatabase(const std::filesystem::path& file);
    // Runs `write`, which says whether it wrote, and says what came of it:
    // the file written, or why it was not.
    void exportBy(const std::filesystem::path& file, const std::function<bool()>& write);
    // What the export of `file` came to: the failure being handled, or the
    // file written.
    void exportFailed(const std::filesystem::path& file);
    void exported(const std::filesystem::path& file);

    MainWindowServices& services_;
    std::optional<RecordSource>& records_;
    std::function<bool()> locked_;
};

} // namespace karvel::main_window
