// SPDX-License-Identifier: GPL-3.0-or-later
#include "database_key_box.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/text.h"
#include "platform/widgets/control_table.h"
#include "platform/widgets/light_palette.h"
#include "platform/widgets/modal_box.h"
#include "platform/widgets/secret_field.h"
#include "platform/widgets/twips.h"
#include "typed_secret.h"

namespace karvel::main_window {

namespace {

using namespace platform::table;
using platform::ControlRow;

// The form's outer size in twips, the same unit as the positions and sizes in the control table
// below, so the box is sized to fit the last row of buttons.
constexpr int ClientWidthTwips = 6000;
constexpr int ClientHeightTwips = 3915;
// The red of the master-password box's problems, legible on its light face.
constexpr std::uint32_t ProblemRed = 0x000000B0;

// Each row's first two columns come from this macro, tying the row to a member of
// DatabaseKeyBoxControls; it is undefined after the table so the short name goes no further.
#define CONTROL(name, member) KARVEL_CONTROL(DatabaseKeyBoxControls, name, member)

// clang-format off
constexpr ControlRow Controls[] = {
//   name                                   kind         in       left  top   width height text                                     back  fore        font     align    enabled tab picture  accessible
    {CONTROL(introLabel, introLabel),       Label,       nullptr,  120,  120, 5760,  900, "",                                      None, None,       Regular, TopLeft, true,   -1, nullptr},
    {CONTROL(passwordLabel, passwordLabel), Label,       nullptr,  120, 1140, 1500,  255, "&Mot de passe :",                       None, None,       Regular, Left,    true,   -1, nullptr},
    {CONTROL(passwordField, passwordField), Text,        nullptr, 1680, 1110, 4200,  315, "",                                      None, None,       Regular, Left,    true,    0, nullptr, "Mot de passe de la base"},
    {CONTROL(noPasswordCheck, noPasswordCheck), Check,   nullptr, 1680, 1500, 4200,  285, "&Aucun mot de passe (fichier clé seul)", None, None,       Regular, Left,    true,    1, nullptr},
    {CONTROL(keyFileLabel, keyFileLabel),   Label,       nullptr,  120, 1920, 1500,  255, "Fichier &clé :",                        None, None,       Regular, Left,    true,   -1, nullptr},
    {CONTROL(keyFileField, keyFileField),   Text,        nullptr, 1680, 1890, 2700,  315, "",                                      None, None,       Regular, Left,    true,    2, nullptr, "Fichier clé de la base"},
    {CONTROL(keyFileButton, keyFileButton), PlainButton, nullptr, 4500, 1875, 1380,  345, "Fichier clé...",                        None, None,       Regular, {},      true,    3, nullptr},
    {CONTROL(problemLabel, problemLabel),   Label,       nullptr,  120, 2370, 5760,  960, "",                                      None, ProblemRed, Regular, TopLeft, true,   -1, nullptr},
    {CONTROL(okButton, okButton),           PlainButton, nullptr, 3300, 3450, 1260,  345, "OK",                                    None, None,       Regular, {},      true,    4, nullptr},
    {CONTROL(cancelButton, cancelButton),   PlainButton, nullptr, 4620, 3450, 1260,  345, "Annuler",                               None, None,       Regular, {},      true,    5, nullptr},
};
// clang-format on

#undef CONTROL

} // namespace

// The title and close hints, with CustomizeWindowHint, leave the box a title bar and a close
// button only.
DatabaseKeyBox::DatabaseKeyBox(const DatabaseKeyQuestion& question, platform::FileChooser& files, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , files_(files)
{
    setObjectName(QStringLiteral("DatabaseKeyBox"));
    setWindowTitle(tr("Importer une base KeePass"));
    setFont(platform::makeFont({}));
    setPalette(platform::lightPalette()); // its red words stay legible on a dark desktop
    // Fixed from the same twips as the table, so the controls' placements stay inside it.
    setFixedSize(platform::twipsToPixels(ClientWidthTwips), platform::twipsToPixels(ClientHeightTwips));
    // Only the filled control pointers are kept; the widgets themselves are children of this box.
    controls_ = platform::buildForm<DatabaseKeyBoxControls>(this, Controls).controls;
    const DatabaseKeyBoxControls& c = controls_;

    // The database's name comes from the file box, or from whoever named
    // the file: shown as plain text, its control characters made visible.
    c.introLabel->setTextFormat(Qt::PlainText);
    // The path fills %1 between two line breaks, so the name stands on a line of its own whatever
    // its length.
    c.introLabel->setText(tr("La base KeePass\n%1\ns'ouvre avec son mot de passe, son fichier clé, ou les deux.")
                              .arg(platform::displayPath(question.database)));
    c.passwordField->setEchoMode(QLineEdit::Password);
    platform::exposeAsSecret(c.passwordField);
    // With a buddy, the label's & mnemonic (Alt+M here, Alt+C for the key file) moves the focus to
    // the field.
    c.passwordLabel->setBuddy(c.passwordField);
    c.keyFileLabel->setBuddy(c.keyFileField);
    // After a refused key, the key file chosen before is offered again; with none, the field stays
    // empty.
    if (question.keyFile)
        c.keyFileField->setText(QString::fromStdString(question.keyFile->string()));
    c.problemLabel->setTextFormat(Qt::PlainText);
    // At the first question `refused` is empty, which hides the problem label.
    sayProblem(question.refused);

    // A QDialog's default button also takes Enter pressed in its line fields.
    c.okButton->setDefault(true); // Enter, from the fields too
    connect(c.okButton, &QPushButton::clicked, this, &DatabaseKeyBox::accept);
    connect(c.cancelButton, &QPushButton::clicked, this, &DatabaseKeyBox::reject);
    connect(c.keyFileButton, &QPushButton::clicked, this, &DatabaseKeyBox::chooseKeyFile);
    // Connected before the box is set, but setChecked emits toggled only on a change: unchecked by
    // default, a question with noPassword false emits nothing, hence the explicit call after it.
    connect(c.noPasswordCheck, &QCheckBox::toggled, this, &DatabaseKeyBox::showNoPassword);
    c.noPasswordCheck->setChecked(question.noPassword);
    showNoPassword(question.noPassword);
    (question.noPassword ? static_cast<QWidget*>(c.keyFileField) : c.passwordField)->setFocus();
}

void DatabaseKeyBox::showNoPassword(bool noPassword)
{
    // What was typed does not stay behind a greyed field.
    if (noPassword)
        takeTypedSecret(controls_.passwordField);
    // The label greys with its field, so its mnemonic no longer points at a field that cannot take
    // the focus.
    controls_.passwordField->setEnabled(!noPassword);
    controls_.passwordLabel->setEnabled(!noPassword);
}

void DatabaseKeyBox::sayProblem(const QString& problem)
{
    controls_.problemLabel->setText(problem);
    // An empty problem hides the label rather than leaving a blank area; any text shows it.
    controls_.problemLabel->setVisible(!problem.isEmpty());
}

void DatabaseKeyBox::chooseKeyFile()
{
    // The filter string uses Qt's ";;" separator, giving two filter choices in the file box.
    const auto chosen = files_.fileToOpen(tr("Fichier clé de la base KeePass"),
                                          tr("Fichiers clés (*.keyx *.key);;Tous les fichiers (*)"));
    // No file chosen (the file box cancelled) leaves the field and the problem shown as they were.
    if (!chosen)
        return;
    controls_.keyFileField->setText(QString::fromStdString(chosen->string()));
    // A new key file answers the problem shown, whether it was a refused key or a missing key
    // file.
    sayProblem({});
}

std::optional<std::filesystem::path> DatabaseKeyBox::keyFile() const
{
    // The text is taken as typed, with no check that such a file exists; that is left to whoever
    // opens the database.
    const QString typed = controls_.keyFileField->text();
    if (typed.isEmpty())
        return std::nullopt;
    return std::filesystem::path(typed.toStdString());
}

// Overrides the OK path so an impossible key keeps the box open instead of closing it as Accepted.
void DatabaseKeyBox::accept()
{
    // A key of nothing at all opens no database.
    if (controls_.noPasswordCheck->isChecked() && !keyFile()) {
        // With the box checked and the key file field empty, nothing would make up the key; the
        // focus goes to the file button so Enter or Space opens the file box.
        sayProblem(tr("Sans mot de passe, la clé est le fichier clé seul : choisissez-le."));
        controls_.keyFileButton->setFocus();
        return;
    }
    QDialog::accept();
}

DatabaseKey DatabaseKeyBox::takeKey()
{
    // The field is emptied whatever the check box says, so no password remains in the widget after
    // this call.
    SecureBytes typed = takeTypedSecret(controls_.passwordField);
    DatabaseKey key;
    // Unchecked with an empty field still gives a password, an empty one, since KeePass tells it
    // apart from none.
    if (!controls_.noPasswordCheck->isChecked())
        key.password = std::move(typed);
    key.keyFile = keyFile();
    return key;
}

// Each question builds a fresh box, modal over owner_, which may still be null before the main
// window is set.
std::optional<DatabaseKey> DialogDatabaseKeyPrompt::askDatabaseKey(const DatabaseKeyQuestion& question)
{
    DatabaseKeyBox box(question, files_, owner_);
    const bool accepted = platform::execOver(box) == QDialog::Accepted;
    // Taken before the result is checked so that Annuler or the close button also leaves the
    // password field wiped; the key is then dropped.
    DatabaseKey key = box.takeKey(); // wipes the password's field either way
    if (!accepted)
        return std::nullopt;
    return key;
}

} // namespace karvel::main_window
