// SPDX-License-Identifier: GPL-3.0-or-later
#include "secret_field.h"

#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace karvel::platform {

namespace {

constexpr const char* SecretProperty = "karvelSecretField";

// A password field to assistive tools: its name and state, no text, no
// text interface to read it by characters.
class SecretFieldAccessible : public QAccessibleWidget {
public:
    explicit SecretFieldAccessible(QWidget* field)
        : QAccessibleWidget(field, QAccessible::EditableText)
    {
    }
    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Value ? QString() : QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.passwordEdit = true;
        return state;
    }
};

QAccessibleInterface* secretFieldFactory(const QString& /*className*/, QObject* object)
{
    if (object && object->isWidgetType() && object->property(SecretProperty).toBool())
        return new SecretFieldAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

void exposeAsSecret(QWidget* field)
{
    static const bool installed = [] {
        QAccessible::installFactory(secretFieldFactory);
        return true;
    }();
    (void)installed;
    field->setProperty(SecretProperty, true);
    // An interface made for the field before (setting its name makes one
    // when a screen reader listens) would go on reading its text out.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(field);
    if (made && !dynamic_cast<SecretFieldAccessible*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace karvel::platform
