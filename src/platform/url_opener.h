#pragma once

#include <QString>

namespace karvel::platform {

// The desktop's "open" service: hands a document or address to the program
// the user has chosen for it, and returns without waiting.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual void open(const QString& text) = 0;
};

// Through the desktop's URL opener (xdg-open, started without a shell; the
// address reaches it percent-encoded as one argument).
class DesktopUrlOpener : public UrlOpener {
public:
    void open(const QString& text) override;
};

} // namespace karvel::platform
