#pragma once

#include <QWidget>

#include "site_register/bound_fields.h"

class QLineEdit;
class QPlainTextEdit;

namespace karvel::app {

// A plain window showing the current record of the register, read-only.
class PreviewWindow : public QWidget, public BoundFields {
    Q_OBJECT
public:
    explicit PreviewWindow(QWidget* parent = nullptr);

    void show(const SiteRecord& record) override;
    SiteRecord typed() const override;
    using QWidget::show;

private:
    QLineEdit* site_;
    QLineEdit* adresse_;
    QLineEdit* nom_;
    QLineEdit* passe_;
    QPlainTextEdit* notes_;
};

} // namespace karvel::app
