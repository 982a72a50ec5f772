// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_commands.h"

#include <QAction>
#include <QEvent>
#include <QWidget>

namespace karvel::main_window {

WindowCommands::WindowCommands(QWidget* window)
    : QObject(window)
    , window_(window)
{
}

QAction* WindowCommands::add(const QString& text, const QKeySequence& keys, std::function<void()> run,
                             std::function<bool()> canRun)
{
    auto* action = new QAction(text, this);
    action->setShortcut(keys);
    // A disabled action lets its key go by, so the state must be right
    // before the key comes, not checked when it runs.
    action->setEnabled(canRun());
    connect(action, &QAction::triggered, this, std::move(run));
    window_->addAction(action);
    commands_.push_back({action, std::move(canRun)});
    return action;
}

void WindowCommands::follow(QWidget* control)
{
    control->installEventFilter(this);
}

void WindowCommands::refresh()
{
    for (const Command& command : commands_)
        command.action->setEnabled(command.canRun());
    for (const auto& update : updates_)
        update();
}

bool WindowCommands::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        refresh();
    return QObject::eventFilter(watched, event);
}

} // namespace karvel::main_window
