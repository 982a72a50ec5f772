// SPDX-License-Identifier: GPL-3.0-or-later
#include "idle_watch.h"

#include <QCoreApplication>
#include <QEvent>

namespace karvel::main_window {

IdleWatch::IdleWatch(std::chrono::milliseconds after, QObject* parent)
    : QObject(parent)
{
    // Single-shot, so idle fires once per quiet spell until input restarts the timer.
    timer_.setSingleShot(true);
    timer_.setInterval(after);
    connect(&timer_, &QTimer::timeout, this, &IdleWatch::idle);
    // Filtering on the application object sees events for every object, so input in any window
    // counts.
    QCoreApplication::instance()->installEventFilter(this);
    timer_.start();
}

IdleWatch::~IdleWatch()
{
    // The application object may already be gone when this watch is destroyed.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

bool IdleWatch::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    // start() on a running timer restarts the full interval.
    case QEvent::Wheel: timer_.start(); break;
    default: break;
    }
    // The base result lets every event go on to its target.
    return QObject::eventFilter(watched, event);
}

} // namespace karvel::main_window
