#include "site_grid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "platform/form_builder.h"
#include "platform/twips.h"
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
}

void SiteGrid::bind(SiteListModel* model, std::function<void(int row)> moveTo)
{
    model_ = model;
    moveTo_ = std::move(moveTo);
    setModel(model);
    connect(model, &SiteListModel::currentRowChanged, this, &SiteGrid::follow);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { chosen(current); });
    follow(model->currentRow());
}

void SiteGrid::follow(int row)
{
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

void SiteGrid::chosen(const QModelIndex& current)
{
    if (following_ || !current.isValid() || !moveTo_)
        return;
    moveTo_(current.row());
    // Whether the move happened or not, the grid shows the record source's
    // current record.
    follow(model_->currentRow());
}

void SiteGrid::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        event->ignore(); // the arrow keys do not move the current cell
        return;
    default:
        QTableView::keyPressEvent(event);
    }
}

} // namespace karvel::main_window
