// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <vector>

#include <QAbstractTableModel>
#include <QDialog>

#include "site_register/record_search.h"

class QLabel;
class QLineEdit;
class QTableView;

namespace karvel::main_window {

// The records that match the query, one row each: site, address, user name.
class MatchModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit MatchModel(const RecordSearch& search, QObject* parent = nullptr);
    void show(std::vector<std::size_t> matches);
    const RecordSearch::Entry& entryAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const RecordSearch& search_;
    std::vector<std::size_t> matches_;
};

// "Rechercher" (Ctrl+F): one field, and the records whose site, address,
// user name or notes hold what is typed there, whatever the case and the
// accents, as it is typed. Enter or a double-click chooses a record and
// closes the window; Esc closes it.
class FindWindow : public QDialog {
    Q_OBJECT
public:
    explicit FindWindow(const RecordSearch& search, QWidget* parent = nullptr);

    QLineEdit* queryField() const { return query_; }
    QTableView* matchList() const { return list_; }
    QLabel* countLabel() const { return count_; }
    // The record chosen, once the window has closed with one.
    std::optional<RecordBookmark> chosen() const { return chosen_; }
    // Closes the window, choosing nothing, and lets go of the search before
    // it goes.
    void forget();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showMatches();
    void choose(int row);

    const RecordSearch& search_;
    MatchModel* model_;
    QLineEdit* query_;
    QTableView* list_;
    QLabel* count_;
    std::optional<RecordBookmark> chosen_;
};

} // namespace karvel::main_window
