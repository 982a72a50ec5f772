// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <memory>
#include <new>

#include "failure_messages/failure_messages.h"
#include "interchange.h"
#include "platform/file_io.h"
#include "platform/text.h"
#include "site_register/kdbx_content.h"
#include "site_register/kdbx_header.h"
#include "site_register/kdbx_key.h"
#include "site_register/kdbx_open.h"
#include "site_register/kdbx_writer.h"
#include "site_register/site_export.h"
#include "site_register/site_import.h"
#include "site_register/staged_addition.h"

namespace karvel::main_window {

// What an import reads off the window's thread: an export of a million rows
// takes seconds to read and to compare with the register, a database's key
// derivation as long as its file asks.
struct ImportReading {
    // The path chosen in the open dialog, read by the work off the window's thread.
    std::filesystem::path file;
    // Keys of the register's records, taken on the window's thread before the work starts, so the
    // work compares against this copy and never touches the live register.
    RecordKeys present;
    // A KeePass database, recognised by its signature: its bytes wait for
    // its key.
    bool isDatabase = false;
    // Raw file bytes, kept from the first work to the key loop in openDatabase, which clears them
    // once decryption succeeds.
    std::vector<unsigned char> database;
    ImportedRecords imported;
    // Parallel to imported.records: entry i is true where record i matches a key in present.
    std::vector<bool> found;
};

// records is held by reference, so a change to the optional made elsewhere is seen here; locked_
// is asked again at each point where the register may have been locked.
Interchange::Interchange(MainWindowServices& services, std::optional<RecordSource>& records,
                         std::function<bool()> locked, QObject* parent)
    : QObject(parent)
    , services_(services)
    , records_(records)
    , locked_(std::move(locked))
{
}

// Checks the lock, asks for a file, reads it off the window's thread, asks for a key if it is a
// database, then shows a summary and up to two questions before staging and committing the chosen
// records. Every early return leaves the register unchanged.
void Interchange::importRecords()
{
    if (locked_())
        return;
    // An empty result means the dialog was cancelled.
    const auto file = services_.files.fileToOpen(
        tr("Importer des mots de passe"),
        tr("Exports de mots de passe et bases KeePass (*.csv *.xml *.kdbx);;Exports de mots de passe (*.csv *.xml);;"
           "Bases KeePass (*.kdbx);;Tous les fichiers (*)"));
    if (!file)
        return;
    const QString title = tr("Importation");
    const QString cancelled = tr("Importation annulée : rien n'a été importé.");
    // Shared with the work's lambda, which keeps its own reference, so the reading stays alive as
    // long as either side holds it.
    std::shared_ptr<ImportReading> reading;
    try {
        reading = std::make_shared<ImportReading>();
        reading->file = *file;
        // Dereferences records_ unchecked: the code relies on it holding a value whenever
        // locked_() is false.
        reading->present = recordKeys(records_->table());
        if (!services_.work.run(tr("Lecture du fichier à importer..."), [reading] {
                // By its signature, whatever its name.
                if (kdbx::isKdbxFile(reading->file)) {
                    reading->isDatabase = true;
                    reading->database = kdbx::readKdbxFile(reading->file);
                    // A version, a cipher or a key derivation KARVEL does
                    // not know, or one that asks more than any database
                    // needs, is said before a password is typed for it.
                    kdbx::checkKdf(kdbx::readHeader(reading->database).kdf);
                    // Leaves imported and found empty; openDatabase fills them once a key opens
                    // the file.
                    return;
                }
                reading->imported = readImportFile(reading->file);
                reading->found = alreadyPresent(reading->present, reading->imported.records);
            })) {
            services_.messages.show(cancelled, platform::MsgBox::Information, title);
            return;
        }
    } catch (const ImportError& error) {
        // The same ImportError gets the database message or the export message depending on
        // whether the signature was recognised.
        services_.messages.show(reading && reading->isDatabase
                                    ? failure_messages::databaseImportFailure(std::current_exception(), *file)
                                    : failure_messages::importFailure(error, *file),
                                platform::MsgBox::Stop, title);
        return;
    } catch (const kdbx::KdbxError&) {
        services_.messages.show(failure_messages::databaseImportFailure(std::current_exception(), *file),
                                platform::MsgBox::Stop, title);
        return;
    } catch (const std::bad_alloc&) {
        services_.messages.show(failure_messages::importTooLarge(*file), platform::MsgBox::Stop, title);
        return;
    }
    // The idle lock may come while a box is open or a work runs: the
    // records are then out of memory, and nothing is imported.
    const auto lockedMeanwhile = [this, &title] {
        if (!locked_())
            return false;
        services_.messages.show(tr("Le registre a été verrouillé entre-temps : rien n'a été importé."),
                                platform::MsgBox::Information, title);
        return true;
    };
    // openDatabase has already shown its own message when it returns false.
    if (reading->isDatabase && !openDatabase(reading))
        return;
    // Checked after the key dialogs and the decryption work, during which the lock may have come.
    if (lockedMeanwhile())
        return;
    ImportedRecords& imported = reading->imported;
    const std::vector<bool>& present = reading->found;
    if (imported.records.empty()) {
        services_.messages.show(failure_messages::nothingToImport(*file, imported.format),
                                platform::MsgBox::Information, title);
        return;
    }
    // Worked example: 10 records of which 3 are found gives duplicates 3, total 10; the first
    // question offers the 7 others and the second the 3 present.
    const auto duplicates = static_cast<int>(std::count(present.begin(), present.end(), true));
    const auto total = static_cast<int>(imported.records.size());
    // %n takes total for the plural form; %1 gets the displayed path and %2 the format name.
    QString found = (reading->isDatabase ? tr("La base\n%1\n(%2) contient %n enregistrement(s)", "", total)
                                         : tr("Le fichier\n%1\n(export %2) contient %n enregistrement(s)", "", total))
                        .arg(platform::displayPath(*file), failure_messages::importFormatName(imported.format))
                    + tr(", dont %1 déjà dans le registre (même site, même adresse et même nom).").arg(duplicates);
    // Each count of set-aside items is appended only when it is above zero.
    if (imported.inRecycleBin > 0)
        found += QStringLiteral("\n")
                 + tr("%n élément(s) de la corbeille laissé(s) de côté.", "", static_cast<int>(imported.inRecycleBin));
    if (imported.attachments > 0)
        found += QStringLiteral("\n")
                 + tr("%n pièce(s) jointe(s) non importée(s) : KARVEL n'a pas de champ pour les fichiers.", "",
                      static_cast<int>(imported.attachments));
    if (imported.notLogins > 0)
        found += QStringLiteral("\n")
                 + tr("%n élément(s) qui ne sont pas des identifiants (notes, cartes, compte Firefox) laissé(s) de "
                      "côté.",
                      "", static_cast<int>(imported.notLogins));
    // True only for a Yes answer; any other answer counts as no.
    const auto yes
        = [this, &title](const QString& question, platform::MsgBox defaultButton = platform::MsgBox::OkOnly) {
              return services_.messages.show(
                         question, platform::MsgBox::YesNo + platform::MsgBox::Question + defaultButton, title)
                     == platform::MsgBoxAnswer::Yes;
          };
    // Where every record is there already, only the second question can
    // bring any in: it is the one asked.
    if (duplicates < total
        && !yes(found + QStringLiteral("\n\n") + tr("Importer les %n autre(s) ?", "", total - duplicates)))
        return;
    // When all records are present, the first question was skipped, so the summary goes in front
    // of this one; with 5 of 5 found only this question is asked.
    const bool alsoPresent = duplicates > 0
                             && yes((duplicates == total ? found + QStringLiteral("\n\n") : QString())
                                        + tr("Ajouter aussi les %n enregistrement(s) déjà présents ?", "", duplicates),
                                    platform::MsgBox::DefaultButton2); // Enter, Enter adds no duplicate
    // Keeps the file's order and moves the records out of the reading.
    std::vector<SiteRecord> chosen;
    for (std::size_t i = 0; i < imported.records.size(); ++i)
        if (alsoPresent || !present[i])
            chosen.push_back(std::move(imported.records[i]));
    // Drops this function's share of the reading, with the parsed data still in it, before the
    // staging copy is made.
    reading.reset();
    // Reached when every record was present and the second answer was no.
    if (chosen.empty()) {
        services_.messages.show(tr("Aucun enregistrement n'a été importé : le registre n'a pas changé."),
                                platform::MsgBox::Information, title);
        return;
    }
    // Taken now because chosen is moved into stageImport below.
    const std::size_t count = chosen.size();
    // The questions above may have been open when the lock came.
    if (lockedMeanwhile())
        return;
    try {
        // Added to a copy of the register off the window's thread; the
        // register takes it in one save only if the work was not cancelled.
        auto staged = std::make_shared<StagedAddition>(records_->stageImport(std::move(chosen)));
        if (!services_.work.run(tr("Importation de %n enregistrement(s)...", "", static_cast<int>(count)),
                                [staged] { staged->prepare(); })) {
            services_.messages.show(cancelled, platform::MsgBox::Information, title);
            return;
        }
        // The work may have run past the lock; commitImport is reached only if the register is
        // still unlocked.
        if (lockedMeanwhile())
            return;
        records_->commitImport(std::move(*staged));
    } catch (const RegisterError& error) {
        services_.messages.show(failure_messages::importNotWritten(std::current_exception()), platform::MsgBox::Stop,
                                title);
        return;
    } catch (const std::bad_alloc&) {
        services_.messages.show(failure_messages::importTooLarge(*file), platform::MsgBox::Stop, title);
        return;
    }
    services_.messages.show(tr("%n enregistrement(s) importé(s).", "", static_cast<int>(count)),
                            platform::MsgBox::Information, title);
}

// Asks for a key until one opens the file, the user cancels, or a failure other than a refused key
// occurs. Returns true only with reading->imported and found filled. Every false return has
// already shown its message.
bool Interchange::openDatabase(const std::shared_ptr<ImportReading>& reading)
{
    const QString title = tr("Importation");
    // Carries the file, the last key file, whether a password was left out and the last refusal
    // into each new prompt.
    DatabaseKeyQuestion question;
    question.database = reading->file;
    for (;;) {
        std::optional<DatabaseKey> given = services_.databaseKeys.askDatabaseKey(question);
        if (!given) {
            services_.messages.show(tr("Importation annulée : rien n'a été importé."), platform::MsgBox::Information,
                                    title);
            return false;
        }
        question.keyFile = given->keyFile;
        question.noPassword = !given->password;
        // Owned by the work: a cancelled one goes on to its end unseen.
        const auto key = std::make_shared<DatabaseKey>(std::move(*given));
        // Set only on a wrong key, a bad key file or an unreadable key file; the others leave the
        // function.
        std::exception_ptr refused;
        try {
            if (!services_.work.run(tr("Ouverture de la base KeePass..."), [reading, key] {
                    std::optional<SecureBytes> keyFilePart;
                    if (key->keyFile)
                        keyFilePart = kdbx::readKeyFile(*key->keyFile);
                    reading->imported
                        = kdbx::readKdbx(reading->database, kdbx::compositeKey(key->password, keyFilePart));
                    reading->found = alreadyPresent(reading->present, reading->imported.records);
                })) {
                services_.messages.show(tr("Importation annulée : rien n'a été importé."),
                                        platform::MsgBox::Information, title);
                return false;
            }
            // The encrypted bytes are not needed once the records are read.
            reading->database.clear();
            return true;
        } catch (const kdbx::KdbxError& error) {
            // Only a wrong key or a bad key file lets another key be tried.
            if (error.problem() != kdbx::KdbxError::Problem::WrongKey
                && error.problem() != kdbx::KdbxError::Problem::BadKeyFile) {
                services_.messages.show(
                    failure_messages::databaseImportFailure(std::current_exception(), reading->file),
                    platform::MsgBox::Stop, title);
                return false;
            }
            refused = std::current_exception();
        } catch (const platform::FileIoError&) {
            // The key file could not be read: another may be chosen.
            refused = std::current_exception();
        } catch (const ImportError&) {
            services_.messages.show(failure_messages::databaseImportFailure(std::current_exception(), reading->file),
                                    platform::MsgBox::Stop, title);
            return false;
        } catch (const std::bad_alloc&) {
            services_.messages.show(failure_messages::importTooLarge(reading->file), platform::MsgBox::Stop, title);
            return false;
        }
        // Built from the refusal, whether a password was given and the key file, then the loop
        // asks again.
        question.refused = failure_messages::databaseKeyRefused(refused, !question.noPassword, question.keyFile);
    }
}

// Asks for the target first. A .kdbx name goes to exportDatabase; any other name, after a
// plain-text warning, is written as XML for .xml and as CSV for every other extension.
void Interchange::exportRecords()
{
    if (locked_())
        return;
    // The file first: what is asked next depends on its format.
    const auto file = services_.files.fileToSave(
        tr("Exporter le registre"), tr("KeePassXC CSV (*.csv);;KeePass 2 XML (*.xml);;Base KeePass (*.kdbx)"));
    if (!file)
        return;
    if (file->extension() == ".kdbx") {
        exportDatabase(*file);
        return;
    }
    const platform::MsgBoxAnswer answer = services_.messages.show(
        tr("Le fichier exporté contiendra tous vos mots de passe en clair : quiconque pourra le lire les "
           "connaîtra.\nGardez-le en lieu sûr et effacez-le dès qu'il ne sert plus.\n\nExporter quand même ?"),
        platform::MsgBox::YesNo + platform::MsgBox::Question, tr("Exportation"));
    // The warning box may have been open when the lock came.
    if (answer != platform::MsgBoxAnswer::Yes || locked_())
        return;
    const ExportFormat format = file->extension() == ".xml" ? ExportFormat::KeePassXml : ExportFormat::KeePassXcCsv;
    // Returning true makes exportBy show the success message.
    exportBy(*file, [this, &file, format] {
        records_->writePending();
        exportToFile(records_->table(), format, *file);
        return true;
    });
}

void Interchange::exportDatabase(const std::filesystem::path& file)
{
    std::optional<SecureBytes> password = services_.passwords.askNewDatabasePassword(file);
    // An empty result means the password dialog was cancelled.
    if (!password || locked_())
        return;
    // The key derivation takes a second and the encryption of a large
    // register more: both run off the window's thread, on a copy of the
    // records that the idle lock cannot take from under them.
    struct Writing {
        SecureBytes password;
        std::vector<SiteRecord> records;
        std::vector<unsigned char> database;
    };
    // password is captured by reference, which holds because exportBy runs the lambda before
    // returning.
    exportBy(file, [this, &file, &password] {
        records_->writePending();
        auto writing = std::make_shared<Writing>();
        // Moved into the shared Writing so the work owns the password even if it is cancelled and
        // runs on.
        writing->password = std::move(*password);
        // Reserved to the register's count so the copy below does not reallocate.
        writing->records.reserve(records_->recordCount());
        // Each record is copied on the window's thread, before the work starts.
        records_->table().visitRecords([&writing](const SiteRecord& record) { writing->records.push_back(record); });
        if (!services_.work.run(tr("Chiffrement de la base KeePass..."), [writing] {
                writing->database = kdbx::writeKdbx(writing->records, writing->password);
            })) {
            services_.messages.show(tr("Exportation annulée : rien n'a été écrit."), platform::MsgBox::Information,
                                    tr("Exportation"));
            // false makes exportBy show nothing more: the cancel message is already shown.
            return false;
        }
        // Written here, once the work is over: a cancelled work writes
        // nothing.
        platform::writeFileAtomically(file, writing->database);
        return true;
    });
}

// Routes the five listed error types to exportFailed; any other exception leaves this function.
// The success message appears only when write returns true.
void Interchange::exportBy(const std::filesystem::path& file, const std::function<bool()>& write)
{
    try {
        if (!write())
            return;
    } catch (const ExportError&) {
        exportFailed(file);
        return;
    } catch (const platform::FileIoError&) {
        exportFailed(file);
        return;
    } catch (const RegisterError&) {
        exportFailed(file);
        return;
    } catch (const kdbx::KdbxError&) {
        exportFailed(file);
        return;
    } catch (const std::bad_alloc&) {
        exportFailed(file);
        return;
    }
    exported(file);
}

// Reads std::current_exception, so it is only meaningful inside a catch handler, which is where
// every call here is made.
void Interchange::exportFailed(const std::filesystem::path& file)
{
    services_.messages.show(failure_messages::exportFailure(std::current_exception(), file), platform::MsgBox::Stop,
                            tr("Exportation"));
}

void Interchange::exported(const std::filesystem::path& file)
{
    // The count is the register's count when the message is shown, read again from records_.
    services_.messages.show(
        tr("Le registre a été exporté dans\n%1\n(%n enregistrement(s)).", "", static_cast<int>(records_->recordCount()))
            .arg(platform::displayPath(file)),
        platform::MsgBox::Information, tr("Exportation"));
}

} // namespace karvel::main_window
