// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QLineEdit;
class QToolButton;
class QWidget;

namespace karvel::main_window {

// Keeps a password field masked, with an eye button over its right end and a
// keyboard shortcut to show the text. The button is a sibling of the field,
// so it works while the field is locked.
class PasswordReveal : public QObject {
    Q_OBJECT
public:
    static constexpr const char* Shortcut = "Ctrl+R";

    PasswordReveal(QLineEdit* field, QWidget* shortcutScope);

    bool revealed() const;
    void setRevealed(bool revealed);
    QToolButton* button() const { return button_; }

private:
    void keepOutOfSelection();

    QLineEdit* field_;
    QToolButton* button_;
};

} // namespace karvel::main_window
