// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt_secret_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace karvel::platform {

namespace {

// Gives the clipboard and the selection where the platform has a selection, and the clipboard
// alone elsewhere. The lists are static, so the arrays they point at outlive the call.
std::initializer_list<QClipboard::Mode> modesOf(const QClipboard& clipboard)
{
    static const auto both = {QClipboard::Clipboard, QClipboard::Selection};
    static const auto one = {QClipboard::Clipboard};
    return clipboard.supportsSelection() ? both : one;
}

} // namespace

void QtSecretClipboard::putSecret(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (QClipboard::Mode mode : modesOf(*clipboard)) {
        // Each mode gets its own data object, because the clipboard takes ownership of what it is
        // given.
        auto* data = new QMimeData;
        data->setText(text);
        data->setData(QString::fromLatin1(PasswordManagerHint), QByteArrayLiteral("secret"));
        clipboard->setMimeData(data, mode);
    }
    last_ = text;
}

void QtSecretClipboard::clearOurSecret()
{
    // Returns at once when nothing has been put since the last clear.
    if (last_.isEmpty())
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (QClipboard::Mode mode : modesOf(*clipboard)) {
        const QMimeData* data = clipboard->mimeData(mode);
        // Clears only our own hinted text: anything copied since is left alone.
        if (data && data->hasFormat(QString::fromLatin1(PasswordManagerHint)) && data->text() == last_)
            clipboard->clear(mode);
    }
    last_.fill(QChar(u'\0'));
    last_.clear();
}

} // namespace karvel::platform
