#include "url_opener.h"

#include <QDesktopServices>
#include <QUrl>

namespace karvel::platform {

void DesktopUrlOpener::open(const QString& text)
{
    const QUrl url(text, QUrl::TolerantMode);
    // What cannot be read as an address is not handed over; what the
    // desktop makes of the rest is not examined.
    if (url.isValid() && !url.scheme().isEmpty())
        QDesktopServices::openUrl(url);
}

} // namespace karvel::platform
