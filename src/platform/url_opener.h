// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>

#include <QString>

namespace karvel::platform {

// The desktop's opener could not be started (none is installed).
class UrlOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The desktop's "open" service: hands a document or address to the program
// the user has chosen for it, and returns without waiting. Throws
// UrlOpenError when the opener itself cannot be started.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual void open(const QString& text) = 0;
};

// Through the desktop's opener, xdg-open, started directly (no shell) with the
// text unchanged as its one argument. Callers hand it texts that begin with a
// scheme ("http://..."), so it can never be read as an option.
class DesktopUrlOpener : public UrlOpener {
public:
    void open(const QString& text) override;
};

} // namespace karvel::platform
