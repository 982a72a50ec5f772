// SPDX-License-Identifier: GPL-3.0-or-later
#include "site_grid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "platform/widgets/form_builder.h"
#include "platform/widgets/twips.h"
#include "site_list_model.h"

namespace karvel::main_window {

namespace {

constexpr std::uint32_t GridBackColor = 0x00800000; // navy
constexpr std::uint32_t GridForeColor = 0x0000FFFF; // yellow

// Draws each row, then the line under it in the text colour.
class RowDividerDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(platform::colorFromBgr(GridForeColor));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }
};

} // namespace

SiteGrid::SiteGrid(QWidget* parent)
    : QTableView(parent)
{
    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->setSectionResizeMode(QHeaderView::Interactive); // rows the user can resize
    verticalHeader()->setFixedWidth(12);
    verticalHeader()->setMinimumSectionSize(12);
    setShowGrid(false);
    setItemDelegate(new RowDividerDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setTabKeyNavigation(false); // Tab leaves the grid
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);

    QPalette colours = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setColor(group, QPalette::Base, platform::colorFromBgr(GridBackColor));
        colours.setColor(group, QPalette::Text, platform::colorFromBgr(GridForeColor));
    }
    setPalette(colours);

    // A press on a row, or on its record selector, chooses it.
    connect(this, &QAbstractItemView::pressed, this, [this](const QModelIndex& index) {
        if (index.isValid())
            chosen(index.row());
    });
    connect(verticalHeader(), &QHeaderView::sectionPressed, this, [this](int row) { chosen(row); });
}

void SiteGrid::bind(SiteListModel* model, std::function<void(int row)> moveTo)
{
    model_ = model;
    moveTo_ = std::move(moveTo);
    setModel(model);
    connect(model, &SiteListModel::currentRowChanged, this, &SiteGrid::follow);
    // Whatever else moves the view's current row (the view's own keyboard
    // and focus handling) is put back: the row is the record source's.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (!following_ && model_)
            follow(model_->currentRow());
    });
    follow(model->currentRow());
}

void SiteGrid::unbind()
{
    if (model_)
        disconnect(model_, nullptr, this, nullptr);
    model_ = nullptr;
    moveTo_ = nullptr;
    setModel(nullptr);
}

void SiteGrid::follow(int row)
{
    if (!model_)
        return;
    following_ = true;
    if (row < 0) {
        selectionModel()->clearCurrentIndex();
        clearSelection();
    } else {
        const QModelIndex index = model_->index(row);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index);
    }
    following_ = false;
}

void SiteGrid::chosen(int row)
{
    if (!moveTo_)
        return;
    moveTo_(row);
    // Whether the move happened or not, the grid shows the record source's
    // current record.
    follow(model_->currentRow());
}

void SiteGrid::keyboardSearch(const QString& /*search*/)
{
}

// No key moves the current row or edits anything: the arrows, page keys and
// letters all pass to the window. Tab and Shift+Tab never get here; they
// leave the grid.
void SiteGrid::keyPressEvent(QKeyEvent* event)
{
    event->ignore();
}

void SiteGrid::focusInEvent(QFocusEvent* event)
{
    // The view would make its first row current on entry; the record
    // source's row stays.
    QTableView::focusInEvent(event);
    if (model_)
        follow(model_->currentRow());
}

} // namespace karvel::main_window
