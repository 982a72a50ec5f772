// SPDX-License-Identifier: GPL-3.0-or-later
#include "master_password_dialog.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "main_window/typed_secret.h"
#include "password_strength.h"
#include "platform/application_info.h"
#include "platform/text.h"
#include "platform/widgets/light_palette.h"
#include "platform/widgets/modal_box.h"

namespace karvel::app {

namespace {

// Both password fields are built alike: masked echo and a minimum width.
QLineEdit* passwordLineEdit(QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setEchoMode(QLineEdit::Password);
    field->setMinimumWidth(220);
    return field;
}

} // namespace

// With CustomizeWindowHint only the listed hints apply: a title and a close button, with no
// minimise or maximise button.
MasterPasswordDialog::MasterPasswordDialog(Mode mode, bool afterWrongPassword, platform::MessageBox& messages,
                                           QWidget* parent, const QString& file)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , mode_(mode)
    , messages_(messages)
{
    setWindowTitle(QString::fromUtf8(platform::ApplicationTitle));
    setPalette(platform::lightPalette()); // its red words stay legible on a dark desktop
    auto* layout = new QVBoxLayout(this);

    auto* intro = new QLabel(this);
    intro->setWordWrap(true);
    // Plain text, so a file name inserted with %1 is never read as markup.
    intro->setTextFormat(Qt::PlainText);
    switch (mode) {
    case Mode::New:
        intro->setText(tr("Choisissez le mot de passe maître qui protégera votre registre de sites.\n"
                          "Il ne peut pas être retrouvé : s'il est perdu, le registre ne pourra "
                          "plus être ouvert."));
        break;
    case Mode::Existing: intro->setText(tr("Entrez le mot de passe maître de votre registre de sites.")); break;
    case Mode::Backup:
        intro->setText(tr("Cette sauvegarde est protégée par un autre mot de passe maître que celui "
                          "du registre actuel.\nEntrez-le pour la restituer."));
        break;
    case Mode::OtherRegister:
        intro->setText(tr("Le registre à fusionner est protégé par un autre mot de passe maître que celui "
                          "du registre ouvert.\nEntrez le sien pour le fusionner."));
        break;
    case Mode::ConflictFile:
        // The file's name comes from whoever could write in the folder: it
        // is shown as plain text, its control characters made visible, and
        // the box says plainly whose password it asks for.
        intro->setText(tr("Une copie en conflit du registre, laissée par l'outil de synchronisation,\n%1\n"
                          "est protégée par un autre mot de passe maître que celui du registre ouvert.\n\n"
                          "Ce n'est pas le mot de passe maître de votre registre qui est demandé ici, mais "
                          "celui de cette copie (un ancien mot de passe maître, ou celui d'un autre appareil). "
                          "Sans lui, elle reste à sa place et la question reviendra au prochain démarrage.")
                           .arg(file));
        break;
    case Mode::Current:
        intro->setText(tr("Pour changer le mot de passe maître, entrez d'abord celui d'aujourd'hui."));
        break;
    case Mode::Change:
        intro->setText(tr("Choisissez le nouveau mot de passe maître.\n"
                          "Il ne peut pas être retrouvé : s'il est perdu, le registre ne pourra "
                          "plus être ouvert."));
        break;
    case Mode::NewDatabase:
        // Where the warning of the clear-text exports stands: this one
        // writes nothing in clear.
        intro->setText(tr("Le registre sera exporté dans la base KeePass\n%1\n\n"
                          "La base est chiffrée : aucun mot de passe n'y est écrit en clair. Choisissez le mot de "
                          "passe qui l'ouvrira ; il ne peut pas être retrouvé.")
                           .arg(file));
        break;
    }
    // Only New, Change and NewDatabase choose a password; they alone get the strength rows and the
    // confirmation field, and accept() tells the modes apart by whether those pointers are null.
    const bool database = mode == Mode::NewDatabase;
    const bool choosing = mode == Mode::New || mode == Mode::Change || database;
    layout->addWidget(intro);

    auto* form = new QFormLayout;
    password_ = passwordLineEdit(this);
    form->addRow(database ? tr("Mot de passe de la base :") : tr("Mot de passe maître :"), password_);
    if (choosing) {
        // Under the new password: how hard it is to guess, as it is typed.
        strength_ = new QLabel(this);
        strengthBar_ = new QProgressBar(this);
        strengthBar_->setRange(0, 100);
        strengthBar_->setTextVisible(false);
        strengthBar_->setMaximumHeight(8);
        form->addRow(tr("Robustesse :"), strength_);
        form->addRow(QString(), strengthBar_);
        // showStrength runs on every edit and once now, so the label and the bar start from the
        // empty field's state.
        connect(password_, &QLineEdit::textChanged, this, &MasterPasswordDialog::showStrength);
        showStrength();
        // Built after the strength rows so it sits below them in the form.
        confirmation_ = passwordLineEdit(this);
        form->addRow(tr("Confirmez-le :"), confirmation_);
    }
    layout->addLayout(form);

    problem_ = new QLabel(this);
    problem_->setStyleSheet(QStringLiteral("color: #b00000"));
    problem_->setWordWrap(true);
    // The red line is shown from the start only when the box comes back after a wrong password;
    // accept() reuses it for its own complaints.
    if (afterWrongPassword)
        problem_->setText(tr("Mot de passe incorrect. Essayez à nouveau."));
    problem_->setVisible(afterWrongPassword);
    layout->addWidget(problem_);

    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(tr("Annuler"), QDialogButtonBox::RejectRole);
    // Only the conflict-file box offers to stop asking; the choice is recorded before rejecting,
    // so answer() can read it once the dialog has closed.
    if (mode == Mode::ConflictFile) {
        askNoMore_ = buttons->addButton(tr("Ignorer toutes les copies"), QDialogButtonBox::DestructiveRole);
        askNoMore_->setToolTip(tr("Ne plus demander le mot de passe d'aucune copie en conflit jusqu'au prochain "
                                  "démarrage"));
        connect(askNoMore_, &QPushButton::clicked, this, [this] {
            askNoMoreChosen_ = true;
            reject();
        });
    }
    // OK is the default, so Enter goes through accept() and its checks.
    ok_->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &MasterPasswordDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &MasterPasswordDialog::reject);
    layout->addWidget(buttons);

    // The window is fixed to its contents' size, growing when the problem line appears.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void MasterPasswordDialog::accept()
{
    // Checked in order: an empty password first, then a mismatch, which can only arise when a
    // confirmation field exists.
    QString problem;
    if (password_->text().isEmpty())
        problem = mode_ == Mode::NewDatabase ? tr("Le mot de passe de la base ne peut pas être vide.")
                                             : tr("Le mot de passe maître ne peut pas être vide.");
    else if (confirmation_ && password_->text() != confirmation_->text())
        problem = tr("Les deux mots de passe ne sont pas identiques.");
    // On a problem the box stays open, the message shown and the focus back in the first field.
    if (!problem.isEmpty()) {
        problem_->setText(problem);
        problem_->setVisible(true);
        password_->setFocus();
        return;
    }
    // A weak password is the user's choice to make, knowingly; Enter keeps
    // the box open.
    if (strength_ && estimateStrength(password_->text()).bits < WeakBelowBits
        && messages_.show(mode_ == Mode::NewDatabase
                              ? tr("Ce mot de passe est faible : il serait vite deviné, et quiconque obtiendrait la "
                                   "base lirait alors tous vos mots de passe.\n\nL'utiliser quand même ?")
                              : tr("Ce mot de passe maître est faible : il serait vite deviné, et quiconque "
                                   "obtiendrait le fichier du registre ou une sauvegarde lirait alors tous vos mots "
                                   "de passe.\n\nL'utiliser quand même ?"),
                          platform::MsgBox::YesNo + platform::MsgBox::Question + platform::MsgBox::DefaultButton2)
               != platform::MsgBoxAnswer::Yes) {
        // In the question the second button, No, is the default; any answer but Yes lands here
        // with the password selected so typing replaces it.
        password_->setFocus();
        password_->selectAll();
        return;
    }
    // Reached with a non-empty, matching password that is, in the choosing modes, either not weak
    // or knowingly kept.
    QDialog::accept();
}

void MasterPasswordDialog::showStrength()
{
    // The estimate is made even for an empty field: the label is cleared, but the red style and
    // the bar still follow its bits.
    const PasswordStrength strength = estimateStrength(password_->text());
    if (password_->text().isEmpty()) {
        strength_->clear();
    } else {
        strength_->setText(strength.bits < WeakBelowBits ? tr("faible : ce mot de passe serait vite deviné")
                                                         : strength.word);
    }
    strength_->setStyleSheet(strength.bits < WeakBelowBits ? QStringLiteral("color: #b00000; font-weight: bold")
                                                           : QString());
    // bits can exceed 100, so it is clamped to the bar's range: 137.4 bits fills the bar, 42.9
    // shows as 42.
    strengthBar_->setValue(static_cast<int>(std::min(strength.bits, 100.0)));
}

SecureBytes MasterPasswordDialog::takePassword()
{
    // The confirmation is taken only to wipe it; its contents are dropped and the main field's are
    // returned.
    if (confirmation_)
        main_window::takeTypedSecret(confirmation_);
    return main_window::takeTypedSecret(password_);
}

main_window::ConflictFileAnswer DialogPasswordPrompt::answer(MasterPasswordDialog::Mode mode, bool afterWrongPassword,
                                                             const QString& file)
{
    // The dialog lives on the stack for this one question; owner_ stays null until setOwner is
    // called.
    MasterPasswordDialog dialog(mode, afterWrongPassword, messages_, owner_, file);
    const bool accepted = platform::execOver(dialog) == QDialog::Accepted;
    // Taken before the result is looked at, so a cancelled box leaves no typed password in its
    // fields.
    SecureBytes password = dialog.takePassword(); // wipes the fields either way
    // A refused box gives no password; the flag is true only if the conflict box's own button
    // closed it.
    if (!accepted)
        return {std::nullopt, dialog.askNoMoreChosen()};
    // An accepted box never asks to stop asking.
    return {std::move(password), false};
}

std::optional<SecureBytes> DialogPasswordPrompt::run(MasterPasswordDialog::Mode mode, bool afterWrongPassword)
{
    // Every mode but the conflict file drops the flag and keeps only the password.
    return answer(mode, afterWrongPassword, QString()).password;
}

std::optional<SecureBytes> DialogPasswordPrompt::askNew()
{
    return run(MasterPasswordDialog::Mode::New, false);
}

std::optional<SecureBytes> DialogPasswordPrompt::askExisting(bool afterWrongPassword)
{
    return run(MasterPasswordDialog::Mode::Existing, afterWrongPassword);
}

std::optional<SecureBytes> DialogPasswordPrompt::askForBackup(bool afterWrongPassword)
{
    return run(MasterPasswordDialog::Mode::Backup, afterWrongPassword);
}

std::optional<SecureBytes> DialogPasswordPrompt::askToUnlock(bool afterWrongPassword)
{
    // Unlocking shows the same Existing box as opening.
    return run(MasterPasswordDialog::Mode::Existing, afterWrongPassword);
}

std::optional<SecureBytes> DialogPasswordPrompt::askCurrentPassword(bool afterWrongPassword)
{
    return run(MasterPasswordDialog::Mode::Current, afterWrongPassword);
}

std::optional<SecureBytes> DialogPasswordPrompt::askNewPassword()
{
    return run(MasterPasswordDialog::Mode::Change, false);
}

std::optional<SecureBytes> DialogPasswordPrompt::askForOtherRegister(bool afterWrongPassword)
{
    return run(MasterPasswordDialog::Mode::OtherRegister, afterWrongPassword);
}

main_window::ConflictFileAnswer DialogPasswordPrompt::askForConflictFile(const std::filesystem::path& file,
                                                                         bool afterWrongPassword)
{
    // The path goes through displayPath and becomes %1 in the conflict text.
    return answer(MasterPasswordDialog::Mode::ConflictFile, afterWrongPassword, platform::displayPath(file));
}

std::optional<SecureBytes> DialogPasswordPrompt::askNewDatabasePassword(const std::filesystem::path& database)
{
    // The database path fills %1 of the NewDatabase text; only the password is kept.
    return answer(MasterPasswordDialog::Mode::NewDatabase, false, platform::displayPath(database)).password;
}

} // namespace karvel::app
