// SPDX-License-Identifier: GPL-3.0-or-later
#include "register_messages.h"

#include "form1.h"
#include "platform/text.h"

namespace karvel::main_window {

QString unsavedChangesMessage(const RegisterError& error)
{
    if (const auto* failed = dynamic_cast<const SaveFailed*>(&error))
        return Form1::tr("Le registre n'a pas pu être enregistré dans le fichier\n%1\n\n"
                         "Les valeurs saisies restent affichées ; elles ne sont pas enregistrées.")
            .arg(platform::displayPath(failed->path()));
    if (dynamic_cast<const RecordGone*>(&error))
        return Form1::tr("Cet enregistrement a été supprimé entre-temps par une autre copie de KARVEL.\n\n"
                         "Les valeurs saisies restent affichées ; elles seront ajoutées comme un nouvel "
                         "enregistrement à la prochaine écriture.");
    if (const auto* resealed = dynamic_cast<const RegisterResealed*>(&error))
        return Form1::tr("Une autre copie de KARVEL a protégé le registre\n%1\npar un autre mot de passe "
                         "maître.\n\nRien n'a été écrit ; les valeurs saisies restent affichées. Redémarrez "
                         "KARVEL pour ouvrir le registre avec ce mot de passe.")
            .arg(platform::displayPath(resealed->path()));
    return Form1::tr("Le registre n'a pas pu être modifié.\n\n"
                     "Les valeurs saisies restent affichées ; elles ne sont pas enregistrées.");
}

QString noRecordToModifyMessage()
{
    return Form1::tr("Le registre ne contient aucun site à modifier.\n\n"
                     "Les valeurs saisies n'ont pas été enregistrées. "
                     "Utilisez « Nouveau » pour ajouter un site.");
}

} // namespace karvel::main_window
