// SPDX-License-Identifier: GPL-3.0-or-later
#include "find_window.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

#include "platform/text.h"

namespace karvel::main_window {

// Keeps a reference to the search, which must outlive the model; matches are indices into its
// entries.
MatchModel::MatchModel(const RecordSearch& search, QObject* parent)
    : QAbstractTableModel(parent)
    , search_(search)
{
}

// The reset makes any attached view drop the old rows and read the new count and cells.
void MatchModel::show(std::vector<std::size_t> matches)
{
    beginResetModel();
    matches_ = std::move(matches);
    endResetModel();
}

const RecordSearch::Entry& MatchModel::entryAt(int row) const
{
    // matches_ maps each row to an index in the search; at() throws std::out_of_range for a row
    // outside it.
    return search_.entry(matches_.at(static_cast<std::size_t>(row)));
}

int MatchModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: only the invisible root has children.
    return parent.isValid() ? 0 : static_cast<int>(matches_.size());
}

int MatchModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant MatchModel::data(const QModelIndex& index, int role) const
{
    // Only display text is given; other roles fall back to the view's defaults.
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    const RecordSearch::Entry& entry = entryAt(index.row());
    switch (index.column()) {
    case 0: return platform::toQt(entry.site);
    case 1: return platform::toQt(entry.adresse);
    // Column 2, and any higher one, shows the user name.
    default: return platform::toQt(entry.Nom);
    }
}

QVariant MatchModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    switch (section) {
    case 0: return tr("Site");
    case 1: return tr("Adresse");
    default: return tr("Nom");
    }
}

// The model is parented to the dialog, so it goes with it.
FindWindow::FindWindow(const RecordSearch& search, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , search_(search)
    , model_(new MatchModel(search, this))
{
    setObjectName(QStringLiteral("FindWindow"));
    setWindowTitle(tr("Rechercher"));
    auto* layout = new QVBoxLayout(this);

    query_ = new QLineEdit(this);
    query_->setObjectName(QStringLiteral("queryField"));
    query_->setPlaceholderText(tr("Site, adresse, nom ou notes"));
    query_->setAccessibleName(tr("Rechercher"));
    query_->setClearButtonEnabled(true);
    layout->addWidget(query_);

    list_ = new QTableView(this);
    list_->setObjectName(QStringLiteral("matchList"));
    list_->setAccessibleName(tr("Sites trouvés"));
    list_->setModel(model_);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With Tab navigation off, Tab leaves the list for the next widget instead of moving between
    // cells.
    list_->setTabKeyNavigation(false);
    list_->verticalHeader()->hide();
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    list_->setColumnWidth(0, 170);
    list_->setColumnWidth(1, 190);
    list_->setMinimumSize(520, 260);
    layout->addWidget(list_);

    count_ = new QLabel(this);
    layout->addWidget(count_);

    // The matches are computed again on each change of the query, as it is typed.
    connect(query_, &QLineEdit::textChanged, this, &FindWindow::showMatches);
    connect(list_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) { choose(index.row()); });
    query_->installEventFilter(this);
    list_->installEventFilter(this);
    showMatches();
}

// The first match is made current so Enter chooses it without an arrow key; with none, the current
// index is invalid and Enter chooses nothing.
void FindWindow::showMatches()
{
    model_->show(search_.matches(platform::fromQt(query_->text())));
    const int found = model_->rowCount();
    // %n picks the singular or plural translation from the count.
    count_->setText(tr("%n site(s) trouvé(s)", "", found));
    if (found > 0)
        list_->setCurrentIndex(model_->index(0, 0));
}

void FindWindow::forget()
{
    // Disconnected first, so clear() below does not run showMatches against the search being let
    // go.
    disconnect(query_, nullptr, this, nullptr);
    // The emptied model leaves the view no rows that read entries of the search.
    model_->show({});
    query_->clear();
    chosen_.reset();
    reject();
}

void FindWindow::choose(int row)
{
    // A row of -1 (no current index) or beyond the matches chooses nothing and keeps the window
    // open.
    if (row < 0 || row >= model_->rowCount())
        return;
    // The bookmark is copied before accept(), so chosen() still has it once the model is gone.
    chosen_ = model_->entryAt(row).bookmark;
    accept();
}

// The field keeps the keyboard: the arrows and page keys move in the list,
// Enter chooses its current row. In the list, Enter chooses too.
bool FindWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Return:
    // Enter is consumed even when no row is current, so it never reaches the dialog.
    case Qt::Key_Enter: choose(list_->currentIndex().row()); return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Only keys from the query field are redirected; in the list they fall through to its own
        // handling.
        if (watched == query_) {
            // A new event carrying the key and modifiers is sent, since the original belongs to
            // the dispatch under way.
            QKeyEvent forwarded(key->type(), key->key(), key->modifiers());
            QApplication::sendEvent(list_, &forwarded);
            return true;
        }
        break;
    default: break;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace karvel::main_window
