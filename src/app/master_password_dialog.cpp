// SPDX-License-Identifier: GPL-3.0-or-later
#include "master_password_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <sodium.h>

#include "platform/application_info.h"

namespace karvel::app {

namespace {

// Copies the field's text into guarded memory, then overwrites the text in
// place (the copy shares the field's own buffer) before the field lets go of
// it. Qt may still have made copies of its own while the user typed; this
// removes the ones it keeps.
SecureBytes takeFieldText(QLineEdit* field)
{
    QString text = field->text();
    QByteArray utf8 = text.toUtf8();
    SecureBytes bytes = SecureBytes::copyOf(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    sodium_memzero(utf8.data(), static_cast<std::size_t>(utf8.size()));
    if (!text.isEmpty())
        sodium_memzero(const_cast<QChar*>(text.constData()), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    field->clear();
    return bytes;
}

QLineEdit* passwordLineEdit(QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setEchoMode(QLineEdit::Password);
    field->setMinimumWidth(220);
    return field;
}

} // namespace

MasterPasswordDialog::MasterPasswordDialog(Mode mode, bool afterWrongPassword, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , mode_(mode)
{
    setWindowTitle(QString::fromUtf8(platform::ApplicationTitle));
    auto* layout = new QVBoxLayout(this);

    auto* intro = new QLabel(this);
    intro->setWordWrap(true);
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
    }
    layout->addWidget(intro);

    auto* form = new QFormLayout;
    password_ = passwordLineEdit(this);
    form->addRow(tr("Mot de passe maître :"), password_);
    if (mode == Mode::New) {
        confirmation_ = passwordLineEdit(this);
        form->addRow(tr("Confirmez-le :"), confirmation_);
    }
    layout->addLayout(form);

    problem_ = new QLabel(this);
    problem_->setStyleSheet(QStringLiteral("color: #b00000"));
    problem_->setWordWrap(true);
    if (afterWrongPassword)
        problem_->setText(tr("Mot de passe incorrect. Essayez à nouveau."));
    problem_->setVisible(afterWrongPassword);
    layout->addWidget(problem_);

    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(tr("Annuler"), QDialogButtonBox::RejectRole);
    ok_->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &MasterPasswordDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &MasterPasswordDialog::reject);
    layout->addWidget(buttons);

    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void MasterPasswordDialog::accept()
{
    QString problem;
    if (password_->text().isEmpty())
        problem = tr("Le mot de passe maître ne peut pas être vide.");
    else if (mode_ == Mode::New && password_->text() != confirmation_->text())
        problem = tr("Les deux mots de passe ne sont pas identiques.");
    if (!problem.isEmpty()) {
        problem_->setText(problem);
        problem_->setVisible(true);
        password_->setFocus();
        return;
    }
    QDialog::accept();
}

SecureBytes MasterPasswordDialog::takePassword()
{
    if (confirmation_)
        takeFieldText(confirmation_);
    return takeFieldText(password_);
}

namespace {
std::optional<SecureBytes> run(MasterPasswordDialog::Mode mode, bool afterWrongPassword, QWidget* owner)
{
    MasterPasswordDialog dialog(mode, afterWrongPassword, owner);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    SecureBytes password = dialog.takePassword(); // wipes the fields either way
    if (!accepted)
        return std::nullopt;
    return password;
}
} // namespace

std::optional<SecureBytes> DialogPasswordPrompt::askNew()
{
    return run(MasterPasswordDialog::Mode::New, false, owner_);
}

std::optional<SecureBytes> DialogPasswordPrompt::askExisting(bool afterWrongPassword)
{
    return run(MasterPasswordDialog::Mode::Existing, afterWrongPassword, owner_);
}

std::optional<SecureBytes> DialogPasswordPrompt::askForBackup(bool afterWrongPassword)
{
    return run(MasterPasswordDialog::Mode::Backup, afterWrongPassword, owner_);
}

} // namespace karvel::app
