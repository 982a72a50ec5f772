// SPDX-License-Identifier: GPL-3.0-or-later
// "Importer..." and "Exporter...", from the window's right-click menu: the
// logins of the tools people come from brought in, and the register taken
// out in what KeePassXC reads.
#include <algorithm>

#include "form1.h"
#include "platform/file_io.h"
#include "platform/text.h"
#include "register_messages.h"
#include "site_register/site_export.h"
#include "site_register/site_import.h"

namespace karvel::main_window {

namespace {

// Names the format the reader recognised, for the summary shown before anything is imported.
QString formatName(ImportFormat format)
{
    switch (format) {
    case ImportFormat::KeePassXcCsv: return QStringLiteral("KeePassXC (CSV)");
    case ImportFormat::BitwardenCsv: return QStringLiteral("Bitwarden (CSV)");
    case ImportFormat::FirefoxCsv: return QStringLiteral("Firefox (CSV)");
    case ImportFormat::ChromeCsv: return QStringLiteral("Chrome (CSV)");
    case ImportFormat::KeePassXml: return QStringLiteral("KeePass 2 (XML)");
    }
    // Reached only for a value outside the listed formats; the summary then shows an empty name.
    return {};
}

} // namespace

QString Form1::importFailureMessage(const ImportError& error, const std::filesystem::path& file)
{
    QString why;
    switch (error.problem()) {
    case ImportError::Problem::Unreadable: why = tr("ne peut pas être lu."); break;
    case ImportError::Problem::TooLarge: why = tr("dépasse 64 Mio : ce n'est pas un export de mots de passe."); break;
    case ImportError::Problem::NotUtf8: why = tr("n'est pas écrit en UTF-8."); break;
    case ImportError::Problem::UnknownFormat:
        why = tr("n'est pas un export reconnu (KeePassXC, Bitwarden, Firefox ou Chrome en CSV, "
                 "KeePass 2 en XML).");
        break;
    case ImportError::Problem::BrokenCsv: why = tr("est un CSV mal formé à la ligne %1.").arg(error.line()); break;
    case ImportError::Problem::BrokenXml: why = tr("est un XML endommagé à la ligne %1.").arg(error.line()); break;
    case ImportError::Problem::NotKeePassXml: why = tr("est un XML, mais pas un export KeePass 2."); break;
    }
    return tr("Le fichier\n%1\n%2\n\nRien n'a été importé.").arg(platform::displayPath(file), why);
}

// Reads the whole file before touching the register. It then asks once whether to import the
// records not already present and, if there are duplicates, once more about them, and adds the
// chosen records together. A read or save failure leaves the register as it was.
void Form1::importRecords()
{
    if (locked_)
        return;
    const auto file = services_.files.fileToOpen(tr("Importer des mots de passe"),
                                                 tr("Exports de mots de passe (*.csv *.xml);;Tous les fichiers (*)"));
    if (!file)
        return;
    ImportedRecords imported;
    try {
        imported = readImportFile(*file);
    } catch (const ImportError& error) {
        services_.messages.show(importFailureMessage(error, *file), platform::MsgBox::Stop, tr("Importation"));
        return;
    }
    // present[i] says whether imported.records[i] matches a record of the table, so the two
    // vectors share indices.
    const std::vector<bool> present = alreadyPresent(recordSource_->table(), imported.records);
    const auto duplicates = static_cast<int>(std::count(present.begin(), present.end(), true));
    const auto total = static_cast<int>(imported.records.size());
    // With 10 records of which 3 are present, this reads "contient 10 enregistrement(s), dont 3
    // ... Importer les 7 autre(s) ?".
    const QString summary
        = tr("Le fichier\n%1\n(export %2) contient %3 enregistrement(s), dont %4 déjà dans le registre "
             "(même site, même adresse et même nom).\n\nImporter les %5 autre(s) ?")
              .arg(platform::displayPath(*file), formatName(imported.format))
              .arg(total)
              .arg(duplicates)
              .arg(total - duplicates);
    if (services_.messages.show(summary, platform::MsgBox::YesNo + platform::MsgBox::Question, tr("Importation"))
        != platform::MsgBox::Yes)
        return;
    // Stays false when nothing is duplicated, so the second question is never asked and only the
    // new records are taken.
    bool alsoPresent = false;
    if (duplicates > 0)
        alsoPresent
            = services_.messages.show(tr("Ajouter aussi les %1 enregistrement(s) déjà présents ?").arg(duplicates),
                                      platform::MsgBox::YesNo + platform::MsgBox::Question, tr("Importation"))
              == platform::MsgBox::Yes;
    std::vector<SiteRecord> chosen;
    // Moves the records out of imported, which is not read after this loop.
    for (std::size_t i = 0; i < imported.records.size(); ++i)
        if (alsoPresent || !present[i])
            chosen.push_back(std::move(imported.records[i]));
    try {
        // A RegisterError here is shown with the register's own message plus the note that nothing
        // was imported.
        recordSource_->addImported(chosen); // one save for them all
    } catch (const RegisterError& error) {
        services_.messages.show(unsavedChangesMessage(error) + tr("\n\nRien n'a été importé."), platform::MsgBox::Stop,
                                tr("Importation"));
        return;
    }
    // chosen.size() also counts the duplicates when the second answer was yes.
    services_.messages.show(tr("%1 enregistrement(s) importé(s).").arg(chosen.size()), platform::MsgBox::Information,
                            tr("Importation"));
}

// Warns that the file will hold the passwords in clear, then asks where to write it. Either
// refusal ends the export without writing anything.
void Form1::exportRecords()
{
    if (locked_)
        return;
    const int answer = services_.messages.show(
        tr("Le fichier exporté contiendra tous vos mots de passe en clair : quiconque pourra le lire les "
           "connaîtra.\nGardez-le en lieu sûr et effacez-le dès qu'il ne sert plus.\n\nExporter quand même ?"),
        platform::MsgBox::YesNo + platform::MsgBox::Question, tr("Exportation"));
    if (answer != platform::MsgBox::Yes)
        return;
    const auto file
        = services_.files.fileToSave(tr("Exporter le registre"), tr("KeePassXC CSV (*.csv);;KeePass 2 XML (*.xml)"));
    if (!file)
        return;
    // Only the exact extension ".xml" gives KeePass XML. Any other name, ".XML" included, is
    // written as KeePassXC CSV.
    const ExportFormat format = file->extension() == ".xml" ? ExportFormat::KeePassXml : ExportFormat::KeePassXcCsv;
    try {
        // What was typed is written into the register first, so the exported table holds it. A
        // RegisterError here ends the export before the file is written.
        recordSource_->writePending();
        exportToFile(recordSource_->table(), format, *file);
    } catch (const ExportError& error) {
        services_.messages.show(tr("L'enregistrement « %1 » contient un caractère de contrôle que le format XML ne "
                                   "peut pas porter.\nExportez en CSV pour tout garder.\n\nRien n'a été écrit.")
                                    .arg(platform::toQt(error.site())),
                                platform::MsgBox::Stop, tr("Exportation"));
        return;
    } catch (const platform::FileIoError& error) {
        // The error's text is read as being in the local 8-bit encoding before it is shown beside
        // the path.
        services_.messages.show(tr("Le fichier\n%1\nn'a pas pu être écrit (%2).")
                                    .arg(platform::displayPath(*file), QString::fromLocal8Bit(error.what())),
                                platform::MsgBox::Stop, tr("Exportation"));
        return;
    } catch (const RegisterError& error) {
        services_.messages.show(unsavedChangesMessage(error), platform::MsgBox::Stop, tr("Exportation"));
        return;
    }
    // The count comes from the same record source whose table was just written.
    services_.messages.show(tr("Le registre a été exporté dans\n%1\n(%2 enregistrement(s)).")
                                .arg(platform::displayPath(*file))
                                .arg(recordSource_->recordCount()),
                            platform::MsgBox::Information, tr("Exportation"));
}

} // namespace karvel::main_window
