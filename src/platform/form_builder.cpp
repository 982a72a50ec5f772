/*
 * Builds a form's Qt widgets from a table of control specs. Rows are created in table order: each
 * becomes a widget of its kind, is parented to the form or to an earlier container row, is placed
 * in pixels converted from twips, and gets its font, colours and enabled state. Each widget is
 * recorded by name. Once every row exists, the rows with a non-negative tab are sorted by it and
 * chained into the focus order.
 */
#include "form_builder.h"

#include <algorithm>
#include <vector>

#include <QCheckBox>
#include <QFont>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include "svg_picture.h"
#include "twips.h"

namespace karvel::platform {

namespace {

// Size of the picture on a button that has a caption. A button without one gets its box less 4
// pixels on each side instead.
constexpr QSize ButtonPictureSize(32, 32);
// setBackground colours all three groups, Disabled included. setForeground colours only Active and
// Inactive.
constexpr QPalette::ColorGroup AllGroups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};

// With no picture the icon stays empty, so the button shows only its caption.
QIcon pictureIcon(const char* picture, QSize size)
{
    QIcon icon;
    if (picture)
        icon.addPixmap(renderSvg(QString::fromUtf8(picture), size));
    return icon;
}

void setForeground(QWidget* widget, std::uint32_t bgr)
{
    QPalette palette = widget->palette();
    // The disabled group is left out, so a disabled control keeps the platform's disabled text
    // colour.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
            palette.setColor(group, role, colorFromBgr(bgr));
    widget->setPalette(palette);
}

QWidget* create(const ControlSpec& spec, QWidget* parent, const CustomFactory& custom)
{
    // A null caption becomes the empty text. For a picture button, that text then chooses the
    // icon-only style and the larger picture.
    const QString text = QString::fromUtf8(spec.text ? spec.text : "");
    const QSize box(twipsToPixels(spec.width), twipsToPixels(spec.height));
    switch (spec.kind) {
    case ControlKind::PictureButton: {
        auto* button = new QToolButton(parent);
        button->setText(text);
        // For example, a captionless button with a 40 by 40 pixel box gets a 32 by 32 picture.
        // With a caption the picture is always 32 by 32, and the text sits under it.
        const QSize pictureSize = text.isEmpty() ? box - QSize(8, 8) : ButtonPictureSize;
        button->setIcon(pictureIcon(spec.picture, pictureSize));
        button->setIconSize(pictureSize);
        button->setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextUnderIcon);
        return button;
    }
    case ControlKind::PlainButton: {
        auto* button = new QPushButton(text, parent);
        // The button is neither auto-default nor default, so pressing Enter in the window never
        // presses it.
        button->setAutoDefault(false);
        button->setDefault(false);
        return button;
    }
    case ControlKind::Frame: return new QGroupBox(text, parent);
    case ControlKind::TextBox: {
        auto* field = new QLineEdit(text, parent);
        field->setAlignment(spec.align);
        return field;
    }
    case ControlKind::MultiLineTextBox: {
        auto* field = new QPlainTextEdit(parent);
        field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        field->setPlainText(text);
        return field;
    }
    case ControlKind::Label:
    case ControlKind::BorderedLabel: {
        auto* label = new QLabel(text, parent);
        label->setWordWrap(true);
        label->setAlignment(spec.align);
        if (spec.kind == ControlKind::BorderedLabel) {
            label->setFrameShape(QFrame::Box);
            label->setLineWidth(1);
        }
        return label;
    }
    // The frame is given no shape, so it draws nothing of its own. What shows is its background,
    // which is filled only when the row gives a back colour.
    case ControlKind::Line: return new QFrame(parent);
    case ControlKind::Image:
    case ControlKind::StretchedImage: {
        auto* image = new QLabel(parent);
        if (spec.picture)
            image->setPixmap(renderSvg(QString::fromUtf8(spec.picture), box));
        // Both image kinds render the picture at the box size. Only the stretched kind also scales
        // it to the label's actual size.
        image->setScaledContents(spec.kind == ControlKind::StretchedImage);
        return image;
    }
    case ControlKind::CheckBox: return new QCheckBox(text, parent);
    // With no factory, a custom row still gets a blank widget, so it can be placed and found by
    // name.
    case ControlKind::Custom: return custom ? custom(spec, parent) : new QWidget(parent);
    }
    // This is reached only for a kind value outside the enumerators.
    return new QWidget(parent);
}

} // namespace

QFont makeFont(const FontSpec& spec)
{
    QFont font(QString::fromUtf8(spec.face));
    font.setPointSizeF(spec.points);
    font.setBold(spec.bold);
    font.setUnderline(spec.underline);
    font.setItalic(spec.italic);
    // Asks the font matcher for the face and exact size given, rather than a nearby substitute.
    font.setStyleStrategy(QFont::PreferMatch);
    return font;
}

void setBackground(QWidget* widget, std::uint32_t bgr)
{
    QPalette palette = widget->palette();
    for (QPalette::ColorGroup group : AllGroups)
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::Button, QPalette::Base})
            palette.setColor(group, role, colorFromBgr(bgr));
    widget->setPalette(palette);
    // Without auto-fill, a plain widget does not paint its Window colour, so a Line or a plain
    // label would show no back colour.
    widget->setAutoFillBackground(true);
}

std::map<std::string, QWidget*> buildForm(QWidget* form, std::span<const ControlSpec> table,
                                          const CustomFactory& custom)
{
    std::map<std::string, QWidget*> controls;
    for (const ControlSpec& spec : table) {
        // at() throws std::out_of_range when the container has not been built yet. A container's
        // row must therefore come before the rows placed in it.
        QWidget* parent = spec.container ? controls.at(spec.container) : form;
        QWidget* widget = create(spec, parent, custom);
        widget->setObjectName(QString::fromUtf8(spec.name));
        widget->setFont(makeFont(spec.font));
        widget->setGeometry(twipsToPixels(spec.left), twipsToPixels(spec.top), twipsToPixels(spec.width),
                            twipsToPixels(spec.height));
        if (spec.back)
            setBackground(widget, *spec.back);
        if (spec.fore)
            setForeground(widget, *spec.fore);
        widget->setEnabled(spec.enabled);
        // Rows outside the tab order cannot take focus at all. Custom widgets are the exception:
        // they keep whatever focus policy their factory gave them.
        if (spec.tab < 0 && spec.kind != ControlKind::Custom)
            widget->setFocusPolicy(Qt::NoFocus);
        // emplace keeps the first widget under a name. A later row with the same name is still
        // created on the form but is not returned.
        controls.emplace(spec.name, widget);
    }
    const std::vector<QWidget*> order = tabOrder(table, controls);
    // Each widget is chained after the one before it. With fewer than two tabbed rows, nothing is
    // chained.
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    return controls;
}

std::vector<QWidget*> tabOrder(std::span<const ControlSpec> table, const std::map<std::string, QWidget*>& controls)
{
    std::vector<const ControlSpec*> specs;
    for (const ControlSpec& spec : table)
        if (spec.tab >= 0)
            specs.push_back(&spec);
    // The sort is stable, so rows with equal tab values keep their table order. For example, tabs
    // 2, 0, 2 give the second row, then the first, then the third.
    std::stable_sort(specs.begin(), specs.end(), [](const auto* a, const auto* b) { return a->tab < b->tab; });
    std::vector<QWidget*> order;
    for (const ControlSpec* spec : specs)
        order.push_back(controls.at(spec->name));
    return order;
}

} // namespace karvel::platform
