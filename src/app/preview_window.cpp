/*
 * Shows one SiteRecord in five read-only fields laid out in a form, and reads those fields back as
 * a SiteRecord. show() converts each std::string member from UTF-8 into its widget, and typed()
 * builds a record from the widgets' current text, in the same field order.
 */
#include "preview_window.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace karvel::app {

namespace {
QString toQt(const std::string& text)
{
    // The explicit length keeps any zero bytes inside the text instead of stopping at the first
    // one.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
std::string fromQt(const QString& text)
{
    return text.toStdString();
}
} // namespace

PreviewWindow::PreviewWindow(QWidget* parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Karvel  version 1.0"));
    auto* form = new QFormLayout(this);
    site_ = new QLineEdit(this);
    adresse_ = new QLineEdit(this);
    nom_ = new QLineEdit(this);
    passe_ = new QLineEdit(this);
    // The password is masked even though the field is read-only.
    passe_->setEchoMode(QLineEdit::Password);
    notes_ = new QPlainTextEdit(this);
    for (QLineEdit* field : {site_, adresse_, nom_, passe_})
        field->setReadOnly(true);
    notes_->setReadOnly(true);
    form->addRow(QStringLiteral("Nom du Site"), site_);
    form->addRow(QStringLiteral("URL  http://"), adresse_);
    form->addRow(QStringLiteral("Nom que vous avez enregistré"), nom_);
    form->addRow(QStringLiteral("Mot de passe que vous avez indiqué"), passe_);
    form->addRow(QStringLiteral("Notes"), notes_);
}

// This overrides BoundFields::show and hides QWidget::show, which the header brings back with a
// using-declaration.
void PreviewWindow::show(const SiteRecord& record)
{
    site_->setText(toQt(record.site));
    adresse_->setText(toQt(record.adresse));
    nom_->setText(toQt(record.Nom));
    passe_->setText(toQt(record.Passe));
    notes_->setPlainText(toQt(record.notes));
}

SiteRecord PreviewWindow::typed() const
{
    // The values follow the order site, adresse, Nom, Passe, notes, the same fields that show()
    // fills.
    return {fromQt(site_->text()), fromQt(adresse_->text()), fromQt(nom_->text()), fromQt(passe_->text()),
            fromQt(notes_->toPlainText())};
}

} // namespace karvel::app
