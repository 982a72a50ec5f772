// SPDX-License-Identifier: GPL-3.0-or-later
#include "url_opener.h"

#include <QProcess>

namespace karvel::platform {

void DesktopUrlOpener::open(const QString& text)
{
    // The text goes as it is, one argument, no shell: blanks, quotes and
    // semicolons are the address's own, and what the desktop makes of it is
    // not examined.
    if (!QProcess::startDetached(QStringLiteral("xdg-open"), {text}))
        throw UrlOpenError("cannot start xdg-open");
}

} // namespace karvel::platform
