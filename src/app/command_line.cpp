// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_line.h"

#include <QCoreApplication>
#include <QFile>

namespace karvel::app {

// The help texts are translated here, so the translators must be installed before a CommandLine is
// built.
CommandLine::CommandLine()
    : help_({QStringLiteral("h"), QStringLiteral("help")}, QCoreApplication::translate("main", "Affiche cette aide."))
    , version_({QStringLiteral("v"), QStringLiteral("version")},
               QCoreApplication::translate("main", "Affiche la version du programme."))
{
    parser_.addOption(help_);
    parser_.addOption(version_);
    parser_.setApplicationDescription(
        QCoreApplication::translate("main", "Tient le registre des sites web où vous êtes inscrit."));
    // This only describes the argument in the help; the parser takes any number of names, and
    // parse() rejects more than one.
    parser_.addPositionalArgument(
        QCoreApplication::translate("main", "fichier"),
        QCoreApplication::translate("main", "Le registre à ouvrir (par défaut, celui du dossier de données)."),
        QCoreApplication::translate("main", "[fichier]"));
}

bool CommandLine::parse(const QStringList& arguments)
{
    // An unknown option makes the parse fail with the parser's own error text.
    if (!parser_.parse(arguments)) {
        error_ = parser_.errorText();
        return false;
    }
    if (parser_.positionalArguments().size() > 1) {
        error_ = QCoreApplication::translate("main", "Un seul registre à la fois : %1 fichiers donnés.")
                     .arg(parser_.positionalArguments().size());
        return false;
    }
    return true;
}

std::filesystem::path CommandLine::registerFile(const std::filesystem::path& inDataFolder) const
{
    const QStringList files = parser_.positionalArguments();
    if (files.isEmpty())
        return inDataFolder;
    // The name's bytes as the system gave them, whatever their encoding.
    return std::filesystem::absolute(std::filesystem::path(QFile::encodeName(files.front()).toStdString()));
}

} // namespace karvel::app
