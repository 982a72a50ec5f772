// SPDX-License-Identifier: GPL-3.0-or-later
#include "site_list_model.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include "platform/text.h"
#include "site_register/record_source.h"

namespace karvel::main_window {

namespace {
// The record selector's mark: a small black triangle pointing at the row.
QPixmap selectorMark()
{
    // The mark is drawn on a transparent 8 by 10 pixmap, so only the triangle shows over the
    // header; the points (1,1), (7,5) and (1,9) put its tip at the right, halfway down.
    QPixmap mark(8, 10);
    mark.fill(Qt::transparent);
    QPainter painter(&mark);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::black);
    painter.setPen(Qt::NoPen);
    painter.drawPolygon(QPolygonF({QPointF(1, 1), QPointF(7, 5), QPointF(1, 9)}));
    return mark;
}
} // namespace

// The initializer reads `source_` through `currentRow()`, which works because `source_` is
// declared before `markedRow_`; the mark is right from the start, before any change is observed.
SiteListModel::SiteListModel(RecordSource& source, QObject* parent)
    : QAbstractListModel(parent)
    , source_(source)
    , markedRow_(currentRow())
{
    source_.addObserver(this);
}

SiteListModel::~SiteListModel()
{
    // Paired with `addObserver` in the constructor, so the source no longer reaches this model
    // once it goes.
    source_.removeObserver(this);
}

int SiteListModel::rowCount(const QModelIndex& parent) const
{
    // A list has only top-level rows, so a valid parent has none; the count is asked of the source
    // each time, never stored.
    return parent.isValid() ? 0 : static_cast<int>(source_.recordCount());
}

QVariant SiteListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole)
        return {};
    // Only the row the view asks for is read from the table.
    const std::string site = source_.table().siteAt(static_cast<std::size_t>(index.row()));
    return platform::toQt(site);
}

QVariant SiteListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal)
        return role == Qt::DisplayRole ? QVariant(tr("site")) : QVariant();
    // The record selectors show no text, only the mark.
    if (role == Qt::DisplayRole)
        return QString();
    if (role == Qt::DecorationRole && section == markedRow_) {
        // Drawn once, on first use, and shared by every later call.
        static const QPixmap mark = selectorMark();
        return mark;
    }
    return {};
}

Qt::ItemFlags SiteListModel::flags(const QModelIndex& index) const
{
    // Nothing in the list can be edited, dragged or dropped.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

int SiteListModel::currentRow() const
{
    const auto position = source_.currentPosition();
    return position ? static_cast<int>(*position) : -1;
}

void SiteListModel::currentRecordChanged()
{
    const int previous = markedRow_;
    markedRow_ = currentRow();
    // The old row may lie past the end, so only a row still in range is refreshed; moving from row
    // 5 to row 2 refreshes both headers.
    if (previous >= 0 && previous < rowCount())
        emit headerDataChanged(Qt::Vertical, previous, previous);
    if (markedRow_ >= 0)
        emit headerDataChanged(Qt::Vertical, markedRow_, markedRow_);
    emit currentRowChanged(markedRow_);
}

void SiteListModel::recordsChanged()
{
    beginResetModel();
    // The mark is updated inside the reset, so views that reread the header after it see the new
    // row.
    markedRow_ = currentRow();
    endResetModel();
    // Sent after the reset, so a view that follows the row finds the new rows already there.
    emit currentRowChanged(markedRow_);
}

} // namespace karvel::main_window
