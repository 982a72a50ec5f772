// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>

#include <QObject>
#include <QTimer>

namespace karvel::main_window {

// Says when no key and no mouse has been used in any window of the program
// for a while.
class IdleWatch : public QObject {
    Q_OBJECT
public:
    IdleWatch(std::chrono::milliseconds after, QObject* parent);
    ~IdleWatch() override;

signals:
    void idle();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTimer timer_;
};

} // namespace karvel::main_window
