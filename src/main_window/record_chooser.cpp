// SPDX-License-Identifier: GPL-3.0-or-later
#include "record_chooser.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "find_window.h"
#include "platform/text.h"
#include "platform/widgets/control_table.h"
#include "platform/widgets/light_palette.h"
#include "platform/widgets/twips.h"

namespace karvel::main_window {

namespace {

using namespace platform::table;
using platform::ControlRow;

// This is the fixed client size in twips, turned into pixels when the dialog is built; the
// Controls rows use the same unit.
constexpr int ClientWidthTwips = 8400;
constexpr int ClientHeightTwips = 5400;

// Each row is tied to the RecordChooserControls member it fills. The macro is undefined right
// after the table.
#define CONTROL(name, member) KARVEL_CONTROL(RecordChooserControls, name, member)

// clang-format off
constexpr ControlRow Controls[] = {
//   name                              kind         in       left  top   width height text        back  fore  font     align    enabled tab picture  accessible
    {CONTROL(introLabel, introLabel),  Label,       nullptr,  120,  120, 8160,  660, "",         None, None, Regular, TopLeft, true,   -1, nullptr},
    {CONTROL(queryField, queryField),  Text,        nullptr,  120,  840, 8160,  315, "",         None, None, Regular, Left,    true,    0, nullptr, "Rechercher"},
    {CONTROL(matchList, matchList),    Grid,        nullptr,  120, 1260, 8160, 3240, "",         None, None, Regular, {},      true,    1, nullptr, "Sites à saisir"},
    {CONTROL(countLabel, countLabel),  Label,       nullptr,  120, 4620, 4800,  255, "",         None, None, Regular, Left,    true,   -1, nullptr},
    {CONTROL(typeButton, typeButton),  PlainButton, nullptr, 5700, 4935, 1260,  345, "Saisir",   None, None, Regular, {},      true,    2, nullptr},
    {CONTROL(cancelButton, cancelButton), PlainButton, nullptr, 7020, 4935, 1260, 345, "Annuler", None, None, Regular, {},      true,    3, nullptr},
};
// clang-format on

#undef CONTROL

// buildForm calls this for Grid rows. matchList, the only one, becomes the QTableView its member
// expects.
QWidget* makeList(const ControlRow&, QWidget* parent)
{
    return new QTableView(parent);
}

} // namespace

// search is held by reference, and the model is given it too, so it must stay alive while the
// chooser can still read it; see forget().
RecordChooser::RecordChooser(const RecordSearch& search, std::vector<std::size_t> named, const std::string& title,
                             QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , search_(search)
    , named_(std::move(named))
    , model_(new MatchModel(search, this))
{
    setObjectName(QStringLiteral("RecordChooser"));
    setWindowTitle(tr("Saisie automatique"));
    setFont(platform::makeFont({}));
    setPalette(platform::lightPalette());
    setFixedSize(platform::twipsToPixels(ClientWidthTwips), platform::twipsToPixels(ClientHeightTwips));
    // Only the controls are kept from what buildForm returns.
    controls_ = platform::buildForm<RecordChooserControls>(this, Controls, makeList).controls;
    const RecordChooserControls& c = controls_;

    // The title is another program's: shown as plain text, its control
    // characters made visible.
    const QString window = platform::displayText(title);
    // With PlainText, markup in the title is not interpreted: "<b>" in a title stays literal.
    c.introLabel->setTextFormat(Qt::PlainText);
    c.introLabel->setText(
        named_.empty()
            ? tr("Aucun site ne correspond à la fenêtre « %1 ». Choisissez celui à y saisir :").arg(window)
            : tr("Plusieurs sites correspondent à la fenêtre « %1 ». Choisissez celui à y saisir :").arg(window));
    c.queryField->setPlaceholderText(tr("Site, adresse, nom ou notes"));
    c.queryField->setClearButtonEnabled(true);
    QTableView* list = c.matchList;
    list->setModel(model_);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With tab navigation off, Tab leaves the list for the next control instead of moving between
    // cells.
    list->setTabKeyNavigation(false);
    list->verticalHeader()->hide();
    list->horizontalHeader()->setStretchLastSection(true);
    list->setColumnWidth(0, 180);
    list->setColumnWidth(1, 200);

    // As the default button, Saisir would take Enter in the dialog. In the field and the list, the
    // event filter takes Enter first.
    c.typeButton->setDefault(true);
    // currentIndex().row() is -1 when no row is current, and choose ignores it.
    connect(c.typeButton, &QPushButton::clicked, this, [this] { choose(controls_.matchList->currentIndex().row()); });
    connect(c.cancelButton, &QPushButton::clicked, this, &RecordChooser::reject);
    connect(c.queryField, &QLineEdit::textChanged, this, &RecordChooser::showMatches);
    connect(list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) { choose(index.row()); });
    c.queryField->installEventFilter(this);
    list->installEventFilter(this);
    // The list is filled once, before anything is typed.
    showMatches();
    c.queryField->setFocus();
}

// The title's records while nothing is typed; what is typed is looked for
// in every record.
void RecordChooser::showMatches()
{
    const QString query = controls_.queryField->text();
    // With named {3, 7} and an empty field, rows 3 and 7 are shown. Once "a" is typed,
    // search_.matches("a") is shown, whatever named holds.
    model_->show(query.isEmpty() && !named_.empty() ? named_ : search_.matches(platform::fromQt(query)));
    const int found = model_->rowCount();
    // Rechercher's own words, and their plural forms.
    controls_.countLabel->setText(FindWindow::tr("%n site(s) trouvé(s)", "", found));
    controls_.typeButton->setEnabled(found > 0);
    // After each refresh the first row becomes current, so Enter chooses the top match at once.
    if (found > 0)
        controls_.matchList->setCurrentIndex(model_->index(0, 0));
}

void RecordChooser::forget()
{
    // This disconnects first, because clearing the field below emits textChanged, and showMatches
    // would read search_ again.
    disconnect(controls_.queryField, nullptr, this, nullptr);
    // The model is emptied before the search can go away.
    model_->show({});
    named_.clear();
    controls_.queryField->clear();
    chosen_.reset();
    // With chosen_ reset, chosen() gives none after this closes.
    reject();
}

void RecordChooser::choose(int row)
{
    // This guards against -1 (no current row) and any row past the model's end.
    if (row < 0 || row >= model_->rowCount())
        return;
    // The entry's bookmark is kept, not the row number, which only means something in this model.
    chosen_ = model_->entryAt(row).bookmark;
    accept();
}

// As in Rechercher: the field keeps the keyboard, the arrows and page keys
// move in the list, Enter chooses its current row.
bool RecordChooser::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses are handled here; everything else goes to QDialog.
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Return:
    // Enter is consumed even when no row is current, so the default button never acts on it.
    case Qt::Key_Enter: choose(controls_.matchList->currentIndex().row()); return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // In the field, these keys are sent to the list as copies, so the selection moves while
        // the cursor stays in the field. In the list they fall through to its own handling.
        if (watched == controls_.queryField) {
            // The copy carries only the key and its modifiers, no text.
            QKeyEvent forwarded(key->type(), key->key(), key->modifiers());
            QApplication::sendEvent(controls_.matchList, &forwarded);
            return true;
        }
        break;
    default: break;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace karvel::main_window
