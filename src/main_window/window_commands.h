// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <vector>

#include <QObject>

class QAction;
class QWidget;

namespace karvel::main_window {

// The window's commands that keys and menus reach, one action each: its
// text, its key and whether it can run now. The key and every menu that
// offers the command use the same action, so they agree on all three.
class WindowCommands : public QObject {
    Q_OBJECT
public:
    explicit WindowCommands(QWidget* window);

    // A new action, its key active over the whole window. `canRun` is asked
    // again by `refresh()`; whatever it reads must call `refresh()` or be a
    // control given to `follow()` when it changes.
    QAction* add(const QString& text, const QKeySequence& keys, std::function<void()> run,
                 std::function<bool()> canRun);
    // Refreshes the actions whenever `control` is enabled or disabled.
    void follow(QWidget* control);
    // Each action's enabled state (and the lock's text) anew.
    void refresh();
    // Runs whenever the actions are refreshed: for texts that follow a state.
    void onRefresh(std::function<void()> update) { updates_.push_back(std::move(update)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Command {
        QAction* action;
        std::function<bool()> canRun;
    };
    QWidget* window_;
    std::vector<Command> commands_;
    std::vector<std::function<void()>> updates_;
};

} // namespace karvel::main_window
