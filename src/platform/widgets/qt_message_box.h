// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>

#include "platform/message_box.h"

class QWidget;

namespace karvel::platform {

// The real box, in French, modal, standing over the active window or its
// owner (none before the main window exists). Owned, it stays above its
// owner also when that one is kept above all other windows.
class QtMessageBox : public MessageBox {
    Q_DECLARE_TR_FUNCTIONS(QtMessageBox)

public:
    explicit QtMessageBox(QWidget* parent = nullptr)
        : parent_(parent)
    {
    }
    void setOwner(QWidget* owner) { parent_ = owner; }
    MsgBoxAnswer show(const QString& prompt, MsgBox code, const QString& title = {}) override;
    void notify(const QString& text, const QString& title = {}) override;

private:
    QWidget* parent_;
};

} // namespace karvel::platform
