// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include <QTableView>

namespace karvel::main_window {

class SiteListModel;

// The list of sites: a read-only grid of one column, navy with yellow text
// and yellow lines between rows, a record selector at the left. Its current
// row follows the record source; a click on a row (or on its record
// selector) asks for a move there, and nothing else does: not the keys, not
// the focus entering the grid.
class SiteGrid : public QTableView {
    Q_OBJECT
public:
    explicit SiteGrid(QWidget* parent = nullptr);

    // `moveTo` is asked to make the row's record current (it may refuse).
    void bind(SiteListModel* model, std::function<void(int row)> moveTo);
    // Shows no rows (the register is locked); the model is the caller's.
    void unbind();

    // Typing in the list searches nothing.
    void keyboardSearch(const QString& search) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void follow(int row);
    void chosen(int row);

    SiteListModel* model_ = nullptr;
    std::function<void(int)> moveTo_;
    bool following_ = false;
};

} // namespace karvel::main_window
