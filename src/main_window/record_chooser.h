// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QDialog>

#include "site_register/record_search.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace karvel::main_window {

class MatchModel;

// The chooser's controls, each in a member of its own kind and name.
struct RecordChooserControls {
    QLabel* introLabel;
    QLineEdit* queryField;
    QTableView* matchList;
    QLabel* countLabel;
    QPushButton* typeButton;
    QPushButton* cancelButton;
};

// The record to type into a window whose title names none of the records,
// or several: those it names, or every record when it names none; what is
// typed in the field looks through them all as Rechercher does. Enter, a
// double-click or "Saisir" chooses; Esc or "Annuler" chooses nothing.
class RecordChooser : public QDialog {
    Q_OBJECT
public:
    // `named`: indexes of `search`'s entries the title names.
    RecordChooser(const RecordSearch& search, std::vector<std::size_t> named, const std::string& title,
                  QWidget* parent = nullptr);

    const RecordChooserControls& controls() const { return controls_; }
    // The record chosen, once the chooser has closed with one.
    std::optional<RecordBookmark> chosen() const { return chosen_; }
    // Closes it, choosing nothing, and lets go of the search before it goes.
    void forget();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showMatches();
    void choose(int row);

    const RecordSearch& search_;
    std::vector<std::size_t> named_;
    MatchModel* model_;
    RecordChooserControls controls_{};
    std::optional<RecordBookmark> chosen_;
};

} // namespace karvel::main_window
