// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>

#include "platform/background_work.h"

class QWidget;

namespace karvel::platform {

// The work on a thread of its own; the windows keep repainting under a
// modal box with the busy text and "Annuler" (shown only if the work lasts),
// so nothing else can be clicked meanwhile.
class QtBackgroundWork : public BackgroundWork {
    Q_DECLARE_TR_FUNCTIONS(QtBackgroundWork)

public:
    explicit QtBackgroundWork(QWidget* owner = nullptr)
        : owner_(owner)
    {
    }
    void setOwner(QWidget* owner) { owner_ = owner; }
    bool run(const QString& busyText, std::function<void()> work) override;

    // How long the work runs before the box shows.
    static constexpr int ShowAfterMs = 300;

private:
    QWidget* owner_;
};

} // namespace karvel::platform
