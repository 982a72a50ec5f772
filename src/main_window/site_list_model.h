// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractListModel>

#include "site_register/bound_fields.h"

namespace karvel {
class RecordSource;
}

namespace karvel::main_window {

// The list's rows: the site names of the record source's records, in its
// order. Rows are read from the register only when the view asks for them,
// so the size of the register costs nothing until scrolled to. The vertical
// header marks the current record.
class SiteListModel : public QAbstractListModel, public RecordSourceObserver {
    Q_OBJECT
public:
    explicit SiteListModel(RecordSource& source, QObject* parent = nullptr);
    ~SiteListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Row of the current record, or -1 (a new record pending, none at all).
    int currentRow() const;

signals:
    void currentRowChanged(int row);

private:
    void currentRecordChanged() override;
    void recordsChanged() override;

    RecordSource& source_;
    int markedRow_ = -1;
};

} // namespace karvel::main_window
