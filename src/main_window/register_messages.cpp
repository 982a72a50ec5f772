// SPDX-License-Identifier: GPL-3.0-or-later
#include "register_messages.h"

#include <cerrno>

#include "form1.h"
#include "platform/text.h"

namespace karvel::main_window {

// Each specific kind of RegisterError is tried by dynamic_cast in turn; any other kind, including
// a plain RegisterError, gets the general message at the end.
QString unsavedChangesMessage(const RegisterError& error)
{
    if (const auto* failed = dynamic_cast<const SaveFailed*>(&error))
        return Form1::tr("Le registre n'a pas pu être enregistré dans le fichier\n%1\n\n"
                         "Les valeurs saisies restent affichées ; elles ne sont pas enregistrées.")
            .arg(platform::displayPath(failed->path()));
    // RecordGone carries no path: the message only tells that the typed values will be added as a
    // new record.
    if (dynamic_cast<const RecordGone*>(&error))
        return Form1::tr("Cet enregistrement a été supprimé entre-temps par une autre copie de KARVEL.\n\n"
                         "Les valeurs saisies restent affichées ; elles seront ajoutées comme un nouvel "
                         "enregistrement à la prochaine écriture.");
    // RegisterResealed gives the path of the register another instance protected by another
    // password.
    if (const auto* resealed = dynamic_cast<const RegisterResealed*>(&error))
        return Form1::tr("Une autre copie de KARVEL a protégé le registre\n%1\npar un autre mot de passe "
                         "maître.\n\nRien n'a été écrit ; les valeurs saisies restent affichées. Redémarrez "
                         "KARVEL pour ouvrir le registre avec ce mot de passe.")
            .arg(platform::displayPath(resealed->path()));
    return Form1::tr("Le registre n'a pas pu être modifié.\n\n"
                     "Les valeurs saisies restent affichées ; elles ne sont pas enregistrées.");
}

QString fileFaultMessage(std::error_code code)
{
    // Comparing with std::errc goes through error-condition equivalence, so a code of another
    // category matches when it maps to that condition; a full disk and a file too large both read
    // as a full disk.
    if (code == std::errc::no_space_on_device || code == std::errc::file_too_large)
        return Form1::tr("le disque est plein");
    // EDQUOT is matched by raw value and explicitly the generic category, so a code of another
    // category with the same value does not take this branch.
    if (code.value() == EDQUOT && code.category() == std::generic_category())
        return Form1::tr("votre quota d'espace disque est atteint");
    if (code == std::errc::read_only_file_system)
        return Form1::tr("le support est en lecture seule");
    if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted)
        return Form1::tr("vous n'avez pas le droit d'y accéder");
    if (code == std::errc::no_such_file_or_directory || code == std::errc::not_a_directory)
        return Form1::tr("le fichier ou son dossier est introuvable");
    if (code == std::errc::is_a_directory)
        return Form1::tr("c'est un dossier");
    if (code == std::errc::io_error)
        return Form1::tr("le support renvoie une erreur d'entrée-sortie");
    if (code == std::errc::filename_too_long)
        return Form1::tr("son nom est trop long");
    // Any code not matched above is shown by its number alone.
    return Form1::tr("erreur du système n° %1").arg(code.value());
}

QString fileKindName(platform::FileKind kind)
{
    // Other, and any value not listed in the switch, fall through to the general phrase after it.
    switch (kind) {
    case platform::FileKind::Link: return Form1::tr("un lien symbolique");
    case platform::FileKind::Folder: return Form1::tr("un dossier");
    case platform::FileKind::Pipe: return Form1::tr("un tube nommé (FIFO)");
    case platform::FileKind::Device: return Form1::tr("un périphérique");
    case platform::FileKind::Socket: return Form1::tr("une prise de communication (socket)");
    case platform::FileKind::Other: break;
    }
    return Form1::tr("autre chose qu'un fichier ordinaire");
}

QString noRecordToModifyMessage()
{
    return Form1::tr("Le registre ne contient aucun site à modifier.\n\n"
                     "Les valeurs saisies n'ont pas été enregistrées. "
                     "Utilisez « Nouveau » pour ajouter un site.");
}

} // namespace karvel::main_window
