// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>

class QToolButton;
class QLabel;

namespace karvel::main_window {

// The record source's navigation bar: first, previous, the caption, next,
// last. It never takes the keyboard focus.
class NavigationBar : public QFrame {
    Q_OBJECT
public:
    NavigationBar(const QString& caption, QWidget* parent = nullptr);

    QToolButton* firstButton() const { return first_; }
    QToolButton* previousButton() const { return previous_; }
    QToolButton* nextButton() const { return next_; }
    QToolButton* lastButton() const { return last_; }
    QLabel* captionLabel() const { return caption_; }

    // The site of the record reached, the bar's accessible value, which
    // screen readers announce when it changes.
    void setCurrentSite(const QString& site);
    QString currentSite() const { return currentSite_; }

signals:
    void firstClicked();
    void previousClicked();
    void nextClicked();
    void lastClicked();

private:
    QToolButton* first_;
    QToolButton* previous_;
    QToolButton* next_;
    QToolButton* last_;
    QLabel* caption_;
    QString currentSite_;
};

} // namespace karvel::main_window
