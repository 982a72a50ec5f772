// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt_french.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace karvel::platform {

// Loads a translation and installs it on the application: either Qt's own French catalogue from
// Qt's translations folder, or the file at a given path. Each translator is parented to the
// application object, so it lives as long as that object. A translator that fails to load is
// deleted at once and false is returned.
bool installQtFrench()
{
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

bool installProgramFrench(const QString& path)
{
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(path)) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace karvel::platform
