// SPDX-License-Identifier: GPL-3.0-or-later
#include "navigation_bar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QToolButton>

#include "platform/widgets/svg_picture.h"

namespace karvel::main_window {

namespace {
// Builds one of the four arrow buttons of the navigation bar. The tip string serves as both the
// accessible name and the tooltip, because the button shows only an icon.
QToolButton* arrowButton(const char* picture, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    // The SVG is rendered at 12×12, the same size that setIconSize gives below, so the icon is
    // drawn at the size it was rendered.
    button->setIcon(platform::svgIcon(QString::fromUtf8(picture), QSize(12, 12)));
    button->setAccessibleName(tip);
    button->setIconSize(QSize(12, 12));
    button->setToolTip(tip);
    // Clicking the arrows never takes the focus away from the field being edited.
    button->setFocusPolicy(Qt::NoFocus);
    // The width is fixed at 18 while the height stretches, so the arrows fill the bar's height and
    // the caption gets all the spare width.
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    button->setFixedWidth(18);
    return button;
}
// What assistive technologies see of the bar: a tool bar whose value is
// the site of the record reached.
class NavigationBarAccessible : public QAccessibleWidget {
public:
    // Exposes the bar with the ToolBar role instead of the generic role a plain frame would get.
    explicit NavigationBarAccessible(NavigationBar* bar)
        : QAccessibleWidget(bar, QAccessible::ToolBar)
    {
    }
    QString text(QAccessible::Text kind) const override
    {
        // The value screen readers read is the current site, the same one that setCurrentSite
        // announces when it changes. All other text kinds fall back to the widget's defaults.
        if (kind == QAccessible::Value)
            return static_cast<const NavigationBar*>(widget())->currentSite();
        return QAccessibleWidget::text(kind);
    }
};

// Qt calls this factory for every object it needs an accessible interface for. Returning nullptr
// for any other class, or for a non-widget, lets Qt fall back to its other factories.
QAccessibleInterface* accessibleNavigationBar(const QString& className, QObject* object)
{
    if (className == QLatin1String(NavigationBar::staticMetaObject.className()) && object && object->isWidgetType())
        return new NavigationBarAccessible(static_cast<NavigationBar*>(object));
    return nullptr;
}
} // namespace

NavigationBar::NavigationBar(const QString& caption, QWidget* parent)
    : QFrame(parent)
{
    // The function-local static runs the comma expression only once per process. The factory is
    // therefore installed by the first bar ever built and never installed twice, however many bars
    // are constructed.
    static const bool accessible = (QAccessible::installFactory(accessibleNavigationBar), true);
    (void)accessible;
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    setFocusPolicy(Qt::NoFocus);
    auto* row = new QHBoxLayout(this);
    // A one-pixel margin keeps the buttons clear of the sunken panel border.
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);
    first_ = arrowButton(":/karvel/nav_first.svg", NavigationBar::tr("Premier"), this);
    previous_ = arrowButton(":/karvel/nav_previous.svg", NavigationBar::tr("Précédent"), this);
    next_ = arrowButton(":/karvel/nav_next.svg", NavigationBar::tr("Suivant"), this);
    last_ = arrowButton(":/karvel/nav_last.svg", NavigationBar::tr("Dernier"), this);
    caption_ = new QLabel(caption, this);
    caption_->setAlignment(Qt::AlignCenter);
    row->addWidget(first_);
    row->addWidget(previous_);
    // A stretch factor of 1 gives the caption all the width the fixed-width arrows leave.
    row->addWidget(caption_, 1);
    row->addWidget(next_);
    row->addWidget(last_);
    connect(first_, &QToolButton::clicked, this, &NavigationBar::firstClicked);
    connect(previous_, &QToolButton::clicked, this, &NavigationBar::previousClicked);
    connect(next_, &QToolButton::clicked, this, &NavigationBar::nextClicked);
    connect(last_, &QToolButton::clicked, this, &NavigationBar::lastClicked);
}

void NavigationBar::setCurrentSite(const QString& site)
{
    // Setting the same site again sends no value-change event, so screen readers do not repeat the
    // same announcement.
    if (site == currentSite_)
        return;
    currentSite_ = site;
    QAccessibleValueChangeEvent changed(this, site);
    QAccessible::updateAccessibility(&changed);
}

} // namespace karvel::main_window
