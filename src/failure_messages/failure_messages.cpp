// SPDX-License-Identifier: GPL-3.0-or-later
#include "failure_messages.h"

#include <algorithm>
#include <cerrno>

#include <QCoreApplication>
#include <QStringList>

#include "platform/file_lock.h"
#include "platform/text.h"
#include "platform/x11/display_connection.h"
#include "site_register/kdbx_content.h"
#include "site_register/kdbx_header.h"
#include "site_register/kdbx_key.h"
#include "site_register/keepass_xml_reader.h"

namespace karvel::failure_messages {

namespace {

// The context of these texts.
struct Messages {
    // These texts are filed for translation under the context FailureMessages, not under the
    // struct's name, so translation files must use that context.
    Q_DECLARE_TR_FUNCTIONS(FailureMessages)
};

using backup::ArchiveError;
using backup::ArchiveProblem;
using platform::displayPath;
using platform::displayText;

// What a header held, for the message: its first columns, each cut short.
QString columnsOf(const std::vector<std::string>& columns)
{
    // At most ten columns are named, each cut to forty characters. For example, twelve columns,
    // one of them fifty characters long, give ten quoted names, that one cut to forty characters
    // plus "…", then a final "…" for the two columns not shown.
    constexpr std::size_t Shown = 10;
    constexpr qsizetype Longest = 40;
    QStringList named;
    for (std::size_t i = 0; i < std::min(columns.size(), Shown); ++i) {
        // The cut is measured on the QString after conversion, so forty counts UTF-16 units, not
        // bytes.
        QString column = platform::toQt(columns[i]);
        if (column.size() > Longest)
            column = column.left(Longest) + QStringLiteral("…");
        named << QStringLiteral("« %1 »").arg(column);
    }
    if (columns.size() > Shown)
        named << QStringLiteral("…");
    return named.join(QStringLiteral(", "));
}

// The exports KARVEL reads, each by the columns it needs.
QString knownFormats()
{
    // Gives one line per CSV format, in the order knownCsvFormats returns them, each as "name :
    // column, column" with the columns that format requires.
    QStringList known;
    for (const CsvColumns& format : knownCsvFormats()) {
        QStringList columns;
        for (const std::string& column : format.required)
            columns << platform::toQt(column);
        known << QStringLiteral("%1 : %2").arg(importFormatName(format.format), columns.join(QStringLiteral(", ")));
    }
    // The KeePass XML line is added by itself, since that format is named by its root element
    // rather than by columns.
    known << Messages::tr("%1 : un fichier dont l'élément racine est KeePassFile")
                 .arg(importFormatName(ImportFormat::KeePassXml));
    return known.join(QStringLiteral("\n"));
}

// Why a file could not be read or written, from the system's error ("le
// disque est plein").
QString ioErrorReason(std::error_code code)
{
    // A file grown past the system's size limit is told as a full disk, like a device with no
    // space left.
    if (code == std::errc::no_space_on_device || code == std::errc::file_too_large)
        return Messages::tr("le disque est plein");
    // EDQUOT has no std::errc name, so it is matched by its raw value, and only when the code is
    // in the generic category.
    if (code.value() == EDQUOT && code.category() == std::generic_category())
        return Messages::tr("votre quota d'espace disque est atteint");
    if (code == std::errc::read_only_file_system)
        return Messages::tr("le support est en lecture seule");
    // A denied permission and a forbidden operation share one text.
    if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted)
        return Messages::tr("vous n'avez pas le droit d'y accéder");
    if (code == std::errc::no_such_file_or_directory || code == std::errc::not_a_directory)
        return Messages::tr("le fichier ou son dossier est introuvable");
    if (code == std::errc::is_a_directory)
        return Messages::tr("c'est un dossier");
    if (code == std::errc::io_error)
        return Messages::tr("le support renvoie une erreur d'entrée-sortie");
    if (code == std::errc::filename_too_long)
        return Messages::tr("son nom est trop long");
    // Any code not listed above is shown only by its number.
    return Messages::tr("erreur du système n° %1").arg(code.value());
}

// What stands under a name where a plain file was expected ("un lien
// symbolique").
QString fileKindName(platform::FileKind kind)
{
    // Other, and any value the switch does not list, reach the general phrase after the switch.
    switch (kind) {
    case platform::FileKind::Link: return Messages::tr("un lien symbolique");
    case platform::FileKind::Folder: return Messages::tr("un dossier");
    case platform::FileKind::Pipe: return Messages::tr("un tube nommé (FIFO)");
    case platform::FileKind::Device: return Messages::tr("un périphérique");
    case platform::FileKind::Socket: return Messages::tr("une prise de communication (socket)");
    case platform::FileKind::Other: break;
    }
    return Messages::tr("autre chose qu'un fichier ordinaire");
}

// A list of files, the first few named (their control characters made
// visible), each followed by `why`, then how many more.
template <typename Why>
QString namedFiles(const auto& files, const Why& why)
{
    // At most five files are named. For eight files, the text is five lines "– path : why", then
    // "… et 3 autre(s)", where tr's %n argument picks the plural form from the count 3.
    constexpr std::size_t Named = 5;
    QString text;
    for (std::size_t i = 0; i < std::min(files.size(), Named); ++i)
        text += QStringLiteral("\n– ") + displayPath(files[i].first) + QStringLiteral(" : ") + why(files[i].second);
    if (files.size() > Named)
        text += QStringLiteral("\n") + Messages::tr("… et %n autre(s)", "", static_cast<int>(files.size() - Named));
    return text;
}

} // namespace

// Each reason for a lock not taken gets its own text. Cancelled, and any value the switch does not
// list, fall through to the text for a user who stopped waiting.
QString lockNotTaken(const LockNotTaken& error)
{
    switch (error.why()) {
    case LockNotTaken::Why::ForeignOwner:
        // %1 is the lock file's path and %2 the name of its owner.
        return Messages::tr("Le fichier de verrou du registre\n%1\nappartient à un autre utilisateur (%2). "
                            "KARVEL ne s'en sert pas : cet utilisateur pourrait bloquer le registre indéfiniment.\n"
                            "Rien n'a été écrit. Placez le registre dans un dossier qui n'appartient qu'à vous.")
            .arg(displayPath(error.lockFile()), displayText(error.owner()));
    case LockNotTaken::Why::HeldTooLong:
        // %L1 prints LockWaitLimit in whole seconds with the locale's digit grouping. The cast to
        // qlonglong selects QString::arg's integer overload.
        return Messages::tr("Le registre est occupé depuis plus de %L1 secondes par une autre copie de KARVEL ou "
                            "par karvel-register-tool, qui tient son verrou\n%2\n"
                            "Rien n'a été écrit. Réessayez quand l'autre copie aura fini.")
            .arg(static_cast<qlonglong>(platform::LockWaitLimit.count()))
            .arg(displayPath(error.lockFile()));
    case LockNotTaken::Why::Cancelled: break;
    }
    return Messages::tr("Vous avez cessé d'attendre le verrou du registre\n%1\ntenu par une autre copie de KARVEL. "
                        "Rien n'a été écrit.")
        .arg(displayPath(error.lockFile()));
}

namespace {

// Why a write of the register did not happen, then what that leaves:
// `left`, or `leftResealed` where another master password now seals the
// file (followed by how to open it).
QString writeRefused(const std::exception_ptr& failure, const QString& left, const QString& leftResealed)
{
    // The exception is rethrown only to be sorted by type. This default text stays for any type
    // not listed below.
    QString why = Messages::tr("Le registre n'a pas pu être modifié.");
    try {
        std::rethrow_exception(failure);
    } catch (const LockNotTaken& notTaken) {
        why = lockNotTaken(notTaken);
    } catch (const SaveFailed& failed) {
        why = Messages::tr("Le registre n'a pas pu être enregistré dans le fichier\n%1")
                  .arg(displayPath(failed.path()));
    } catch (const RegisterResealed& resealed) {
        // A resealed register gets a text of its own instead of `why`, followed by `leftResealed`
        // rather than `left` and by the advice to restart.
        return Messages::tr("Une autre copie de KARVEL a protégé le registre\n%1\npar un autre mot de passe maître.")
                   .arg(displayPath(resealed.path()))
               + QStringLiteral("\n\n") + leftResealed
               + Messages::tr(" Redémarrez KARVEL pour ouvrir le registre avec ce mot de passe.");
    } catch (...) {
    }
    return why + QStringLiteral("\n\n") + left;
}

} // namespace

// `failure` must hold an exception, since rethrowing an empty exception_ptr is undefined.
// RecordGone is sorted out first because its outcome differs: the typed values will be added as a
// new record. Every other failure goes to writeRefused.
QString unsavedChanges(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const RecordGone&) {
        return Messages::tr("Cet enregistrement a été supprimé entre-temps par une autre copie de KARVEL.\n\n"
                            "Les valeurs saisies restent affichées ; elles seront ajoutées comme un nouvel "
                            "enregistrement à la prochaine écriture.");
    } catch (...) {
    }
    return writeRefused(failure,
                        Messages::tr("Les valeurs saisies restent affichées ; elles ne sont pas enregistrées."),
                        Messages::tr("Rien n'a été écrit ; les valeurs saisies restent affichées."));
}

QString recordNotDeleted(const std::exception_ptr& failure)
{
    const QString stays = Messages::tr("L'enregistrement n'a pas été supprimé.");
    // Nothing was deleted whatever the cause, so both endings are the same sentence.
    return writeRefused(failure, stays, stays);
}

// The typed values were not written, because there is no record to modify.
QString noRecordToModify()
{
    return Messages::tr("Le registre ne contient aucun site à modifier.\n\n"
                        "Les valeurs saisies n'ont pas été enregistrées. "
                        "Utilisez « Nouveau » pour ajouter un site.");
}

// Returns the end of a sentence that follows the file's name, as used by registerFileProblem and
// otherRegisterUnusable. A damaged header and damaged content read alike, and any unlisted value
// gives "ne peut pas être ouvert".
QString registerFileDefect(FileProblem problem)
{
    switch (problem) {
    case FileProblem::Missing: return Messages::tr("est introuvable");
    case FileProblem::Unreadable: return Messages::tr("ne peut pas être lu");
    case FileProblem::NotAPlainFile:
        return Messages::tr("n'est pas un fichier ordinaire (c'est un lien, un dossier, un tube ou un "
                            "périphérique)");
    case FileProblem::Empty: return Messages::tr("est vide");
    case FileProblem::NotARegister: return Messages::tr("n'est pas un registre KARVEL");
    case FileProblem::UnsupportedVersion:
        return Messages::tr("a été enregistré par une version plus récente de KARVEL");
    case FileProblem::Truncated: return Messages::tr("est incomplet : sa fin manque");
    case FileProblem::HeaderDamaged:
    case FileProblem::ContentDamaged: return Messages::tr("est endommagé ou a été modifié hors de KARVEL");
    case FileProblem::KdfLimitsRefused:
        return Messages::tr("demande une protection du mot de passe hors des limites admises");
    case FileProblem::BadDatabase: return Messages::tr("ne contient pas un registre de sites valide");
    case FileProblem::TooLarge:
        return Messages::tr("dépasse 512 Mio : aucun registre n'est aussi grand, il n'a pas été lu");
    }
    return Messages::tr("ne peut pas être ouvert");
}

QString registerFileProblem(const RegisterFileError& error)
{
    // The path stands on its own line, followed by the defect and the note that the program ends.
    return Messages::tr("Le fichier du registre de sites\n%1\n%2.\n\n"
                        "Il n'a pas été modifié. KARVEL va se fermer.")
        .arg(displayPath(error.path()), registerFileDefect(error.problem()));
}

// Format names are not translated. An unlisted value gives an empty string.
QString importFormatName(ImportFormat format)
{
    switch (format) {
    case ImportFormat::KeePassXcCsv: return QStringLiteral("KeePassXC (CSV)");
    case ImportFormat::BitwardenCsv: return QStringLiteral("Bitwarden (CSV)");
    case ImportFormat::FirefoxCsv: return QStringLiteral("Firefox (CSV)");
    case ImportFormat::ChromeCsv: return QStringLiteral("Chrome (CSV)");
    case ImportFormat::KeePassXml: return QStringLiteral("KeePass 2 (XML)");
    case ImportFormat::KeePassDatabase: return QStringLiteral("KeePass 2 (KDBX)");
    }
    return {};
}

// Each case fills `why`, the end of a sentence after the file's name. The single wrapper at the
// end adds the name and "Rien n'a été importé".
QString importFailure(const ImportError& error, const std::filesystem::path& file)
{
    QString why;
    switch (error.problem()) {
    case ImportError::Problem::Unreadable:
        // The system's code becomes words through ioErrorReason; for example, permission_denied
        // gives "vous n'avez pas le droit d'y accéder".
        why = Messages::tr("ne peut pas être lu : %1.").arg(ioErrorReason(error.code()));
        break;
    case ImportError::Problem::NotAPlainFile:
        // A symbolic link gets its own advice, pointing the user to the file it leads to. Other
        // kinds are named by fileKindName.
        why = error.kind() == platform::FileKind::Link
                  ? Messages::tr("est un lien symbolique : KARVEL ne lit rien à travers un lien.\n"
                                 "Choisissez le fichier vers lequel il pointe.")
                  : Messages::tr("n'est pas un fichier ordinaire : c'est %1. Il n'a pas été lu.")
                        .arg(fileKindName(error.kind()));
        break;
    case ImportError::Problem::ChangedWhileRead:
        why = Messages::tr("a changé pendant sa lecture : un autre programme l'écrit encore, ou l'a coupé.\n"
                           "Attendez que son écriture soit finie, puis recommencez.");
        break;
    case ImportError::Problem::TooLarge:
        why = Messages::tr("dépasse 64 Mio : ce n'est pas un export de mots de passe.");
        break;
    case ImportError::Problem::TooManyRecords:
        // %L1 prints MaxImportRecords with the locale's digit grouping, and the cast selects arg's
        // integer overload.
        why = Messages::tr("contient plus de %L1 enregistrements : KARVEL n'en importe pas autant en une fois.")
                  .arg(static_cast<qulonglong>(MaxImportRecords));
        break;
    case ImportError::Problem::NotUtf8: why = Messages::tr("n'est pas écrit en UTF-8."); break;
    case ImportError::Problem::UnknownFormat:
        // An UnknownFormat that reports no columns is told as an empty file. Otherwise the columns
        // found are listed, followed by the formats KARVEL reads.
        why = error.columns().empty()
                  ? Messages::tr("est vide : il ne contient aucun export.")
                  : Messages::tr("a pour colonnes %1, où KARVEL ne reconnaît aucun des exports qu'il sait lire.\n\n"
                                 "Il lit les exports qui ont au moins ces colonnes :\n%2")
                        .arg(columnsOf(error.columns()), knownFormats());
        break;
    case ImportError::Problem::BrokenCsv:
        // The line number comes from the error.
        why = Messages::tr("est un CSV mal formé à la ligne %1.").arg(error.line());
        break;
    case ImportError::Problem::IncompleteRecord:
        why = Messages::tr("est incomplet : l'enregistrement de la ligne %1 n'a pas tous ses champs "
                           "(le fichier a-t-il été coupé ?).")
                  .arg(error.line());
        break;
    case ImportError::Problem::BrokenXml:
        why = Messages::tr("est un XML endommagé à la ligne %1.").arg(error.line());
        break;
    case ImportError::Problem::XmlDeclarations:
        why = Messages::tr("contient à la ligne %1 une déclaration DOCTYPE, qu'aucun export KeePass 2 ne contient : "
                           "il n'a pas été lu.")
                  .arg(error.line());
        break;
    case ImportError::Problem::NotKeePassXml: why = Messages::tr("est un XML, mais pas un export KeePass 2."); break;
    case ImportError::Problem::OutsizedXml:
        // Shifting MaxXmlMarkupBytes right by 20 turns bytes into whole MiB, rounding down.
        // MaxXmlDepth is shown as a count of levels.
        why = Messages::tr("contient à la ligne %1 une balise, un commentaire ou une imbrication démesurés (plus de "
                           "%L2 Mio, ou plus de %L3 niveaux), qu'aucun export KeePass 2 ne contient : il n'a pas été "
                           "lu.")
                  .arg(error.line())
                  .arg(static_cast<qulonglong>(MaxXmlMarkupBytes >> 20))
                  .arg(static_cast<qulonglong>(MaxXmlDepth));
        break;
    }
    return Messages::tr("Le fichier\n%1\n%2\n\nRien n'a été importé.").arg(platform::displayPath(file), why);
}

QString importTooLarge(const std::filesystem::path& file)
{
    // Shown when memory runs out during an import, in place of any format-specific text.
    return Messages::tr("Il n'y a pas assez de mémoire pour importer le fichier\n%1\n\nRien n'a été importé.")
        .arg(displayPath(file));
}

QString nothingToImport(const std::filesystem::path& file, ImportFormat format)
{
    // A KeePass database is called "La base" and given its format name. Every other format uses
    // the "export %2" wording.
    if (format == ImportFormat::KeePassDatabase)
        return Messages::tr("La base\n%1\n(%2) ne contient aucun enregistrement à importer.\n\n"
                            "Rien n'a été importé.")
            .arg(displayPath(file), importFormatName(format));
    return Messages::tr("Le fichier\n%1\n(export %2) ne contient aucun enregistrement à importer.\n\n"
                        "Rien n'a été importé.")
        .arg(displayPath(file), importFormatName(format));
}

QString importNotWritten(const std::exception_ptr& failure)
{
    // Import, merge and the conflict texts all start from unsavedChanges and add what the failure
    // means for their own operation.
    return unsavedChanges(failure) + Messages::tr("\n\nRien n'a été importé.");
}

namespace {

using kdbx::KdbxError;

// What is wrong with a KeePass database, after its name.
QString databaseDefect(KdbxError::Problem problem)
{
    // Returns the end of a sentence after the database's name for each KdbxError problem. Any
    // unlisted value gives "ne peut pas être ouverte".
    switch (problem) {
    case KdbxError::Problem::NotKdbx: return Messages::tr("n'a plus la signature d'une base KeePass.");
    case KdbxError::Problem::UnsupportedVersion:
        return Messages::tr("est d'une version du format que KARVEL ne lit pas (il lit les versions 3.1 et 4).\n"
                            "Ouvrez-la avec le programme qui l'a écrite et exportez-la en XML KeePass 2, que KARVEL "
                            "importe aussi.");
    case KdbxError::Problem::Damaged:
        return Messages::tr("est endommagée ou coupée : des octets ont changé ou manquent. KARVEL n'importe rien "
                            "d'une base qu'il ne peut pas lire en entier.");
    case KdbxError::Problem::UnknownCipher:
        return Messages::tr("est chiffrée par un algorithme que KARVEL ne connaît pas (il connaît AES-256, ChaCha20 "
                            "et Twofish).");
    case KdbxError::Problem::UnknownKdf:
        return Messages::tr("protège sa clé par une dérivation que KARVEL ne connaît pas (il connaît AES-KDF, "
                            "Argon2d et Argon2id).");
    case KdbxError::Problem::KdfRefused: {
        // The numbers shown come from a default-built KdfLimits. Argon2 memory is turned from
        // bytes into MiB by the shift of 20, and the lane count is passed as it is.
        const kdbx::KdfLimits limits;
        return Messages::tr("demande, pour dériver sa clé, plus de mémoire ou de temps qu'aucune base n'en a besoin "
                            "(KARVEL admet au plus %L1 tours d'AES-KDF, ou %L2 passes d'Argon2 sur %L3 Mio de "
                            "mémoire et %L4 fils) : ses réglages ont pu être faits pour bloquer l'ordinateur. "
                            "Elle n'a pas été ouverte.")
            .arg(static_cast<qulonglong>(limits.aesRounds))
            .arg(static_cast<qulonglong>(limits.argon2Iterations))
            .arg(static_cast<qulonglong>(limits.argon2Memory >> 20))
            .arg(limits.argon2Lanes);
    }
    case KdbxError::Problem::BadKeyFile:
        return Messages::tr("demande un fichier clé, et celui qui a été donné est endommagé.");
    case KdbxError::Problem::WrongKey: return Messages::tr("ne s'ouvre pas avec ce mot de passe et ce fichier clé.");
    }
    return Messages::tr("ne peut pas être ouverte.");
}

// What is wrong with the content of a database that its key opened, after
// its name.
QString databaseContentDefect(const ImportError& error)
{
    switch (error.problem()) {
    case ImportError::Problem::TooLarge: {
        // The numbers come from kdbx::MaxDatabaseBytes and a default-built ContentLimits. Shifts
        // of 20 and 30 give MiB and GiB, rounded down.
        const kdbx::ContentLimits limits;
        return Messages::tr("est trop grande pour être importée : KARVEL lit un fichier d'au plus %L1 Mio, dont le "
                            "contenu fait au plus %L2 Gio une fois déchiffré et décompressé, et en garde au plus "
                            "%L3 Mio de texte, dont %L4 Mio pour une seule valeur.")
            .arg(static_cast<qulonglong>(kdbx::MaxDatabaseBytes >> 20))
            .arg(static_cast<qulonglong>(limits.inflatedBytes >> 30))
            .arg(static_cast<qulonglong>(limits.keptBytes >> 20))
            .arg(static_cast<qulonglong>(limits.valueBytes >> 20));
    }
    case ImportError::Problem::BrokenXml:
        return Messages::tr("s'ouvre, mais son contenu est un XML endommagé à la ligne %1.").arg(error.line());
    case ImportError::Problem::XmlDeclarations:
        return Messages::tr("s'ouvre, mais son contenu porte à la ligne %1 une déclaration DOCTYPE, qu'aucune base "
                            "KeePass ne contient : il n'a pas été lu.")
            .arg(error.line());
    case ImportError::Problem::OutsizedXml:
        return Messages::tr("s'ouvre, mais son contenu porte à la ligne %1 une balise, un commentaire ou une "
                            "imbrication démesurés (plus de %L2 Mio, ou plus de %L3 niveaux), qu'aucune base "
                            "KeePass ne contient : il n'a pas été lu.")
            .arg(error.line())
            .arg(static_cast<qulonglong>(MaxXmlMarkupBytes >> 20))
            .arg(static_cast<qulonglong>(MaxXmlDepth));
    // Any other problem in a database that did open is told as content that is not a KeePass
    // database.
    default: break;
    }
    return Messages::tr("s'ouvre, mais son contenu n'est pas celui d'une base KeePass.");
}

} // namespace

// A KdbxError describes the database's format or key. ImportErrors about the file itself go to
// importFailure, keeping its "Le fichier" wording and its own ending. Other ImportErrors describe
// the decrypted content.
QString databaseImportFailure(const std::exception_ptr& failure, const std::filesystem::path& file)
{
    QString why;
    try {
        std::rethrow_exception(failure);
    } catch (const KdbxError& error) {
        why = databaseDefect(error.problem());
    } catch (const ImportError& error) {
        switch (error.problem()) {
        case ImportError::Problem::Unreadable:
        case ImportError::Problem::NotAPlainFile:
        case ImportError::Problem::ChangedWhileRead:
        case ImportError::Problem::TooManyRecords: return importFailure(error, file);
        default: why = databaseContentDefect(error); break;
        }
    } catch (...) {
        // An exception of any other type gives the plain "cannot be opened" ending.
        why = Messages::tr("ne peut pas être ouverte.");
    }
    return Messages::tr("La base KeePass\n%1\n%2\n\nRien n'a été importé.").arg(displayPath(file), why);
}

QString databaseKeyRefused(const std::exception_ptr& failure, bool withPassword,
                           const std::optional<std::filesystem::path>& keyFile)
{
    // Empty when no key file was given.
    const QString keyFileName = keyFile ? displayPath(*keyFile) : QString();
    // The key file's own problems are sorted first, with the more specific file errors tried
    // before FileIoError. A KdbxError other than BadKeyFile, and any other exception, fall through
    // to the wrong-key texts below.
    try {
        std::rethrow_exception(failure);
    } catch (const KdbxError& error) {
        if (error.problem() == KdbxError::Problem::BadKeyFile)
            return Messages::tr("Le fichier clé\n%1\nest endommagé : la vérification qu'il contient échoue. "
                                "Choisissez le bon fichier clé.")
                .arg(keyFileName);
    } catch (const platform::NotAPlainFile& error) {
        return Messages::tr("Le fichier clé\n%1\nn'est pas un fichier ordinaire : c'est %2.")
            .arg(keyFileName, fileKindName(error.kind()));
    } catch (const platform::FileTooLarge&) {
        // The limit is shown in whole MiB by shifting MaxKeyFileBytes right by 20.
        return Messages::tr("Le fichier clé\n%1\ndépasse %L2 Mio : aucun fichier clé n'est aussi grand.")
            .arg(keyFileName)
            .arg(static_cast<qulonglong>(kdbx::MaxKeyFileBytes >> 20));
    } catch (const platform::FileChangedWhileRead&) {
        return Messages::tr("Le fichier clé\n%1\na changé pendant sa lecture. Recommencez.").arg(keyFileName);
    } catch (const platform::FileIoError& error) {
        return Messages::tr("Le fichier clé\n%1\nne peut pas être lu : %2.")
            .arg(keyFileName, ioErrorReason(error.code()));
    } catch (...) {
    }
    // The wrong-key text depends on what was given: a password alone, a key file alone
    // (withPassword false), or both.
    if (!keyFile)
        return Messages::tr("Ce mot de passe n'ouvre pas la base (demande-t-elle aussi un fichier clé ?). "
                            "Essayez à nouveau.");
    if (!withPassword)
        return Messages::tr("Ce fichier clé seul n'ouvre pas la base (demande-t-elle aussi un mot de passe ?). "
                            "Essayez à nouveau.");
    return Messages::tr("Ce mot de passe et ce fichier clé n'ouvrent pas la base. Essayez à nouveau.");
}

// ExportError is the case of a control character that XML cannot carry, named by the record's
// site. File-system errors name the file being written. Any other exception is told as an unsaved
// write of the register through unsavedChanges.
QString exportFailure(const std::exception_ptr& failure, const std::filesystem::path& file)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ExportError& error) {
        // The record is named by its site, so the user can find it before exporting to CSV
        // instead.
        return Messages::tr("L'enregistrement « %1 » contient un caractère de contrôle que le format XML ne "
                            "peut pas porter.\nExportez en CSV pour tout garder.\n\nRien n'a été écrit.")
            .arg(platform::toQt(error.site()));
    } catch (const platform::NotAPlainFile& error) {
        return Messages::tr("Le fichier\n%1\nn'a pas été écrit : sous ce nom se trouve %2, qui n'a pas été "
                            "touché.")
            .arg(displayPath(file), fileKindName(error.kind()));
    } catch (const platform::FileIoError& error) {
        return Messages::tr("Le fichier\n%1\nn'a pas pu être écrit : %2.\n\nRien n'a été exporté.")
            .arg(displayPath(file), ioErrorReason(error.code()));
    } catch (const kdbx::KdbxError&) {
        return Messages::tr("La base KeePass\n%1\nn'a pas pu être chiffrée.\n\nRien n'a été exporté.")
            .arg(displayPath(file));
    } catch (const std::bad_alloc&) {
        return Messages::tr("Il n'y a pas assez de mémoire pour exporter le registre dans\n%1\n\n"
                            "Rien n'a été exporté.")
            .arg(displayPath(file));
    } catch (...) {
    }
    return unsavedChanges(failure);
}

QString otherRegisterUnusable(const std::filesystem::path& file, FileProblem problem)
{
    // Reuses registerFileDefect, so the other register's defect reads as in the start-up message,
    // with "Rien n'a été fusionné" as the ending.
    return Messages::tr("Le fichier\n%1\n%2.\n\nRien n'a été fusionné.")
        .arg(displayPath(file), registerFileDefect(problem));
}

QString otherRegisterTooLarge(const std::filesystem::path& file)
{
    return Messages::tr("Il n'y a pas assez de mémoire pour ouvrir le registre\n%1\n\nRien n'a été fusionné.")
        .arg(displayPath(file));
}

QString mergeNotWritten(const std::exception_ptr& failure)
{
    return unsavedChanges(failure) + Messages::tr("\n\nRien n'a été fusionné.");
}

QString ownStateNotMerged(const std::exception_ptr& failure)
{
    // The register now lacks some of this machine's writes. The text tells the user they will be
    // merged at the next modification.
    return unsavedChanges(failure)
           + Messages::tr("\n\nLe registre a été remplacé par un fichier qui n'a pas tout ce que cette machine y "
                          "avait écrit ; ce qui manque y sera fusionné à la prochaine modification.");
}

QString conflictFileNotMerged(const std::exception_ptr& failure, const std::filesystem::path& file)
{
    // The conflict copy is named so the user knows it is still on disk.
    return unsavedChanges(failure)
           + Messages::tr("\n\nLa copie en conflit\n%1\nest gardée ; rien n'a été fusionné.").arg(displayPath(file));
}

QString conflictFileTooLarge()
{
    // Only a reason, written as the end of a sentence that follows a file's name, as
    // conflictFilesLeft uses its reasons.
    return Messages::tr("il n'y a pas assez de mémoire pour l'ouvrir");
}

QString conflictFilesNotRemoved(const std::vector<std::pair<std::filesystem::path, std::error_code>>& files)
{
    // Each file is followed by ioErrorReason of its own code. Past five files, only a count is
    // given.
    return Messages::tr("Ces copies n'ont pas pu être effacées :") + namedFiles(files, ioErrorReason);
}

QString conflictFilesLeft(const std::vector<std::pair<std::filesystem::path, QString>>& files)
{
    // A single file is named in the sentence itself with its reason. Two or more use a %n count
    // and namedFiles' list, with the reason strings passed through unchanged.
    if (files.size() == 1)
        return Messages::tr("Une copie en conflit du registre, laissée par l'outil de synchronisation,\n%1\n%2.\n\n"
                            "Elle est laissée à sa place ; rien n'a été fusionné.")
            .arg(displayPath(files.front().first), files.front().second);
    return Messages::tr("%n copies en conflit du registre, laissées par l'outil de synchronisation, ne peuvent pas "
                        "être fusionnées :",
                        "", static_cast<int>(files.size()))
           + namedFiles(files, [](const QString& why) { return why; })
           + Messages::tr("\n\nElles sont laissées à leur place ; rien n'en a été fusionné.");
}

QString noAddress()
{
    return Messages::tr("Aucune adresse n'a été enregistrée");
}

QString addressNotOpened(const QString& address)
{
    // The address is shown as given. The text names xdg-open as the program that was missing.
    return Messages::tr("L'adresse\n%1\nn'a pas pu être ouverte : aucun programme n'est installé pour "
                        "ouvrir les adresses (xdg-open).\n\nInstallez le paquet xdg-utils.")
        .arg(address);
}

QString noMedium()
{
    // The same text serves both backup and restore; restore adds the "unchanged" sentence after
    // it.
    return Messages::tr("Aucun support amovible n'est monté.\n"
                        "Insérez votre disquette ou votre clé USB, puis recommencez.");
}

QString backupTooLarge()
{
    return Messages::tr("Il n'y a pas assez de mémoire pour ouvrir cette sauvegarde.");
}

QString backupNotARegister()
{
    return Messages::tr("La sauvegarde ne contient pas un registre KARVEL valide.");
}

QString registerNotReplaced(const std::filesystem::path& registerFile)
{
    return Messages::tr("Le fichier du registre\n%1\nn'a pas pu être remplacé.").arg(displayPath(registerFile));
}

// packFailure also uses this text for a register that cannot be read or is too large to pack.
QString registerUnreadable(const std::filesystem::path& registerFile)
{
    return Messages::tr("Le fichier du registre\n%1\nne peut pas être lu : rien n'a été sauvegardé.")
        .arg(displayPath(registerFile));
}

// Problems reading the register are told about the register. A non-plain file on the medium, and
// every other problem, are told about the medium, the latter by error code: full, write-protected,
// or a general text.
QString packFailure(const ArchiveError& error, const std::filesystem::path& registerFile,
                    const std::filesystem::path& archive)
{
    switch (error.problem()) {
    case ArchiveProblem::InputMissing:
        return Messages::tr("Le fichier du registre\n%1\nest introuvable : rien n'a été sauvegardé.")
            .arg(displayPath(registerFile));
    case ArchiveProblem::InputUnreadable:
    // A register above the archiver's cap gets the same text as one the system refuses to read.
    case ArchiveProblem::TooLarge: return registerUnreadable(registerFile);
    case ArchiveProblem::NotAPlainFile:
        return Messages::tr("Sur le support,\n%1\nn'est pas un fichier ordinaire (c'est un dossier, un tube ou un "
                            "périphérique) : la sauvegarde n'y a pas été écrite.")
            .arg(displayPath(archive));
    default: break;
    }
    const std::error_code code = error.code();
    QString why = Messages::tr("La sauvegarde n'a pas pu être écrite sur le support.");
    if (code == std::errc::no_space_on_device || code == std::errc::file_too_large)
        why = Messages::tr("Le support est plein : la sauvegarde n'a pas pu y être écrite.");
    else if (code == std::errc::read_only_file_system || code == std::errc::permission_denied
             || code == std::errc::operation_not_permitted)
        why = Messages::tr("Le support est protégé en écriture : la sauvegarde n'a pas pu y être écrite.");
    // Every medium-side failure ends by saying an earlier backup on the medium is intact, as the
    // Archiver contract leaves the output as it was on failure.
    return why
           + Messages::tr("\n%1\n\nUne sauvegarde précédente sur ce support reste intacte.").arg(displayPath(archive));
}

QString unpackFailure(const ArchiveError& error, const std::filesystem::path& archive)
{
    // Each unpacking problem names the backup on the medium. A zip that does not hold exactly one
    // file and an oversized entry are both told as not a KARVEL backup.
    switch (error.problem()) {
    case ArchiveProblem::InputMissing:
        return Messages::tr("Le support ne contient pas de sauvegarde :\n%1\nest introuvable.")
            .arg(displayPath(archive));
    case ArchiveProblem::InputUnreadable:
        return Messages::tr("La sauvegarde\n%1\nne peut pas être lue.").arg(displayPath(archive));
    case ArchiveProblem::ArchiveDamaged:
        return Messages::tr("La sauvegarde\n%1\nest endommagée.").arg(displayPath(archive));
    case ArchiveProblem::NotAPlainFile:
        return Messages::tr("La sauvegarde\n%1\nn'est pas un fichier ordinaire (c'est un lien, un dossier, un "
                            "tube ou un périphérique) : elle n'a pas été lue.")
            .arg(displayPath(archive));
    case ArchiveProblem::NotOurArchive:
    case ArchiveProblem::TooLarge:
        return Messages::tr("Le fichier\n%1\nn'est pas une sauvegarde KARVEL.").arg(displayPath(archive));
    // OutputFailed here concerns the file written beside the register, not the medium.
    case ArchiveProblem::OutputFailed:
        return Messages::tr("La sauvegarde n'a pas pu être extraite à côté du registre (disque plein ou "
                            "dossier protégé).");
    }
    return Messages::tr("La sauvegarde n'a pas pu être restituée.");
}

QString oneTimeCodeProblem(OneTimeCodeError::Problem problem)
{
    using Problem = OneTimeCodeError::Problem;
    switch (problem) {
    case Problem::NotTimeBased:
        return Messages::tr("l'adresse otpauth:// n'est pas celle d'un code basé sur l'heure (totp) ; "
                            "KARVEL ne calcule que ceux-là");
    case Problem::BadAddress: return Messages::tr("l'adresse otpauth:// est mal formée");
    case Problem::NoSecret: return Messages::tr("le secret manque");
    case Problem::BadSecret:
        return Messages::tr("le secret n'est pas écrit en base 32 (lettres A à Z et chiffres 2 à 7)");
    case Problem::UnknownHash:
        return Messages::tr("l'algorithme n'est pas l'un de ceux que connaît KARVEL (SHA1, SHA256, SHA512)");
    case Problem::BadDigits: return Messages::tr("le nombre de chiffres doit aller de 6 à 8");
    case Problem::BadPeriod:
        return Messages::tr("la période doit être un nombre entier de secondes, d'une seconde "
                            "à un jour");
    }
    return {};
}

QString typingSequenceRefused(const TypingSequenceError& error)
{
    using Problem = TypingSequenceError::Problem;
    // The offending part is passed through displayText before it is quoted.
    const QString part = displayText(error.part());
    QString why;
    switch (error.problem()) {
    case Problem::UnknownPlaceholder:
        why = Messages::tr("« %1 » n'est pas un mot que KARVEL connaît entre accolades").arg(part);
        break;
    case Problem::UnclosedBrace: why = Messages::tr("l'accolade de « %1 » n'est pas refermée").arg(part); break;
    case Problem::StrayClosingBrace: why = Messages::tr("une accolade « } » ne ferme rien"); break;
    case Problem::BadDelay:
        // The upper bound comes from LongestTypingDelay.count(), so the text follows that
        // constant.
        why = Messages::tr("« %1 » doit donner une attente en millisecondes, de 0 à %2")
                  .arg(part)
                  .arg(LongestTypingDelay.count());
        break;
    case Problem::Empty: why = Messages::tr("elle ne contient rien à saisir"); break;
    }
    // The closing text lists every placeholder the sequence may contain, after the reason.
    return Messages::tr("La ligne « Saisie automatique : » des notes de ce site ne peut pas être suivie : %1.\n\n"
                        "Elle peut contenir {USERNAME}, {PASSWORD}, {TAB}, {ENTER}, {TOTP}, {DELAY n} "
                        "(n millisecondes) et du texte sans accolades.\n\nRien n'a été saisi.")
        .arg(why);
}

QString partNotTypable(SequenceItem::Kind part, std::optional<platform::UntypableReason> reason)
{
    using Kind = SequenceItem::Kind;
    // With no reason, the refused part is a {TOTP} that the notes cannot supply, which has its own
    // text. Otherwise `part` names what could not be typed and `reason` says why.
    if (!reason)
        return Messages::tr("La séquence de saisie demande {TOTP}, mais les notes de ce site ne contiennent pas de "
                            "code à usage unique : une adresse otpauth://totp/… ou une ligne « TOTP : » suivie du "
                            "secret.\n\nRien n'a été saisi.");
    QString what;
    switch (part) {
    case Kind::UserName: what = Messages::tr("Le nom"); break;
    case Kind::Password: what = Messages::tr("Le mot de passe"); break;
    case Kind::OneTimeCode: what = Messages::tr("Le code à usage unique"); break;
    // Any other kind, such as the literal text of the sequence, is named as the sequence's text.
    default: what = Messages::tr("Le texte de la séquence de saisie"); break;
    }
    QString why;
    switch (*reason) {
    case platform::UntypableReason::NotUtf8: why = Messages::tr("n'est pas un texte UTF-8 valide"); break;
    case platform::UntypableReason::ControlCharacter:
        why = Messages::tr("contient un caractère de commande (un saut de ligne, une tabulation…) que le clavier "
                           "ne tape pas comme un texte");
        break;
    case platform::UntypableReason::NoKeySymbol:
        why = Messages::tr("contient un caractère qu'aucune touche ne peut donner");
        break;
    }
    return Messages::tr("%1 de ce site %2.\n\nRien n'a été saisi.").arg(what, why);
}

QString targetNotActivated(platform::Activation activation, const std::string& title)
{
    // An empty title gives a generic phrase instead of empty quotes.
    const QString window = title.empty() ? Messages::tr("la fenêtre où saisir")
                                         : Messages::tr("la fenêtre « %1 »").arg(displayText(title));
    switch (activation) {
    case platform::Activation::NoSuchWindow:
        // The window phrase opens the sentence here, so its first letter is raised: "la fenêtre «
        // Connexion »" becomes "La fenêtre « Connexion » a été fermée."
        return Messages::tr("%1 a été fermée.\n\nRien n'a été saisi.").arg(window.left(1).toUpper() + window.mid(1));
    case platform::Activation::NotSupported:
        return Messages::tr("Le gestionnaire de fenêtres de ce bureau ne dit pas quelle fenêtre est active : KARVEL "
                            "ne peut pas s'assurer de saisir dans %1.\n\nRien n'a été saisi.")
            .arg(window);
    case platform::Activation::TimedOut:
    // TimedOut, Active and any unlisted value share the final text.
    case platform::Activation::Active: break;
    }
    return Messages::tr("Le gestionnaire de fenêtres n'a pas rendu la main à %1 à temps.\n\nRien n'a été saisi : "
                        "cliquez dans cette fenêtre, puis revenez à KARVEL et recommencez.")
        .arg(window);
}

// The X11 errors are tried from most specific to the general X11Error. Any other std::exception
// shows its what() text. An exception not derived from std::exception leaves this function,
// rethrown.
QString typingFailed(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const platform::X11Unreachable&) {
        return Messages::tr("KARVEL ne joint plus le serveur X de ce bureau : la saisie automatique n'est pas "
                            "possible.");
    } catch (const platform::X11ExtensionMissing&) {
        return Messages::tr("Le serveur X de ce bureau n'a pas les extensions XTest et XKB dont la saisie automatique "
                            "a besoin.");
    } catch (const platform::X11Error&) {
        return Messages::tr("Le serveur X a refusé une demande pendant la saisie automatique : elle s'est arrêtée, "
                            "et une partie a pu être saisie déjà.\n\nVérifiez le formulaire avant de l'envoyer.");
    } catch (const std::exception& error) {
        return Messages::tr("La saisie automatique s'est arrêtée sur une erreur : %1\n\nUne partie a pu être saisie "
                            "déjà : vérifiez le formulaire avant de l'envoyer.")
            .arg(displayText(std::string(error.what())));
    }
}

} // namespace karvel::failure_messages
