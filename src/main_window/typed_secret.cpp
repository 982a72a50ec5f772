// SPDX-License-Identifier: GPL-3.0-or-later
#include "typed_secret.h"

#include <string_view>

#include <QByteArray>
#include <QLineEdit>
#include <QString>

#include <sodium.h>

namespace karvel::main_window {

SecureBytes takeTypedSecret(QLineEdit* field)
{
    // The copy shares the field's own buffer: wiping it wipes the field's.
    QString text = field->text();
    QByteArray utf8 = text.toUtf8();
    SecureBytes bytes = SecureBytes::copyOf(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    sodium_memzero(utf8.data(), static_cast<std::size_t>(utf8.size()));
    if (!text.isEmpty())
        sodium_memzero(const_cast<QChar*>(text.constData()), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    field->clear();
    return bytes;
}

} // namespace karvel::main_window
