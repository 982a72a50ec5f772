// SPDX-License-Identifier: GPL-3.0-or-later
#include "form_builder.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>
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

// The picture size of a picture button that has a caption under its picture.
constexpr QSize ButtonPictureSize(32, 32);
// A disabled caption is drawn greyed, yet legible: over 3:1 against the
// silver face (the platform's disabled grey nearly vanishes into it).
constexpr std::uint32_t DisabledCaptionColor = 0x005A5A5A;
// Every colour group, Disabled included, so setBackground keeps a control's colour when it is
// turned off. setForeground sets only Active and Inactive, so disabled text keeps its own grey.
constexpr QPalette::ColorGroup AllGroups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};

// A row without a picture gets an empty icon.
QIcon pictureIcon(const char* picture, QSize size)
{
    return picture ? svgIcon(QString::fromUtf8(picture), size) : QIcon();
}

void setForeground(QWidget* widget, std::uint32_t bgr)
{
    QPalette palette = widget->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
            palette.setColor(group, role, colorFromBgr(bgr));
    widget->setPalette(palette);
}

// Makes the bare widget for a row's kind, with its text and the settings that belong to that kind.
// buildControls then sets the name, font, geometry, colours and focus, which every kind shares. A
// null text counts as empty.
QWidget* create(const ControlRow& row, QWidget* parent, const CustomFactory& custom)
{
    const QString text = QString::fromUtf8(row.text ? row.text : "");
    const QSize box(twipsToPixels(row.width), twipsToPixels(row.height));
    switch (row.kind) {
    case ControlKind::PictureButton: {
        auto* button = new QToolButton(parent);
        button->setText(text);
        // A button without a caption fills its box less 4 pixels on each side, so a 40×40 box gets
        // a 32×32 picture. With a caption, the picture is always 32×32 above it.
        const QSize pictureSize = text.isEmpty() ? box - QSize(8, 8) : ButtonPictureSize;
        button->setIcon(pictureIcon(row.picture, pictureSize));
        button->setIconSize(pictureSize);
        button->setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextUnderIcon);
        QPalette palette = button->palette();
        // Only the Disabled group is changed: an enabled button keeps the platform's caption
        // colour.
        palette.setColor(QPalette::Disabled, QPalette::ButtonText, colorFromBgr(DisabledCaptionColor));
        button->setPalette(palette);
        return button;
    }
    case ControlKind::PlainButton: {
        auto* button = new QPushButton(text, parent);
        // Neither auto-default nor default, so pressing Enter in a field of the form does not
        // press this button.
        button->setAutoDefault(false);
        button->setDefault(false);
        return button;
    }
    case ControlKind::Frame: return new QGroupBox(text, parent);
    case ControlKind::TextBox: {
        auto* field = new QLineEdit(text, parent);
        field->setAlignment(row.align);
        return field;
    }
    case ControlKind::MultiLineTextBox: {
        auto* field = new QPlainTextEdit(parent);
        field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        field->setTabChangesFocus(true); // a tab stop, as every field: Tab types nothing
        field->setPlainText(text);
        return field;
    }
    case ControlKind::Label:
    case ControlKind::BorderedLabel: {
        auto* label = new QLabel(text, parent);
        label->setWordWrap(true);
        label->setAlignment(row.align);
        if (row.kind == ControlKind::BorderedLabel) {
            label->setFrameShape(QFrame::Box);
            label->setLineWidth(1);
        }
        return label;
    }
    // Only its box shows, filled with the back colour that buildControls gives it through
    // setBackground.
    case ControlKind::Line: return new QFrame(parent);
    case ControlKind::Image:
    case ControlKind::StretchedImage: {
        auto* image = new QLabel(parent);
        if (row.picture)
            image->setPixmap(renderSvg(QString::fromUtf8(row.picture), box));
        image->setScaledContents(row.kind == ControlKind::StretchedImage);
        return image;
    }
    case ControlKind::CheckBox: return new QCheckBox(text, parent);
    case ControlKind::NavigationBar:
    // The form's factory makes the kinds the platform lacks. Without a factory, an empty widget
    // stands in, so the rest of the table still builds.
    case ControlKind::BoundGrid: return custom ? custom(row, parent) : new QWidget(parent);
    }
    // Reached only for a value outside the enumeration.
    return new QWidget(parent);
}

} // namespace

QFont makeFont(const FontStyle& style)
{
    QFont font(QString::fromUtf8(style.face));
    font.setPointSizeF(style.points);
    font.setBold(style.bold);
    font.setUnderline(style.underline);
    font.setItalic(style.italic);
    // Asks Qt to match the named face and size as closely as it can, so the text keeps the metrics
    // the layouts were drawn with.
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
    // Without auto-fill, a plain widget would not paint its Window colour behind its contents.
    widget->setAutoFillBackground(true);
}

std::vector<QWidget*> buildControls(QWidget* form, std::span<const ControlRow> table, void* controls,
                                    const CustomFactory& custom)
{
    // Containers are found by the names the table gives them.
    std::map<std::string_view, QWidget*> byName;
    // Each entry pairs a tab place with its widget. The pairs are sorted only once every row is
    // built.
    std::vector<std::pair<int, QWidget*>> tabbed;
    for (const ControlRow& row : table) {
        // A container must come before the rows inside it in the table. For a name not yet seen,
        // map::at throws std::out_of_range.
        QWidget* parent = row.container ? byName.at(row.container) : form;
        QWidget* widget = create(row, parent, custom);
        widget->setObjectName(QString::fromUtf8(row.name));
        widget->setFont(makeFont(row.font));
        widget->setGeometry(twipsToPixels(row.left), twipsToPixels(row.top), twipsToPixels(row.width),
                            twipsToPixels(row.height));
        if (row.back)
            setBackground(widget, *row.back);
        if (row.fore)
            setForeground(widget, *row.fore);
        widget->setEnabled(row.enabled);
        if (row.accessible)
            widget->setAccessibleName(QString::fromUtf8(row.accessible));
        // A control outside the tab order takes no focus at all. The custom kinds are the
        // exception: their factory decides their focus.
        if (row.tab < 0 && row.kind != ControlKind::NavigationBar && row.kind != ControlKind::BoundGrid)
            widget->setFocusPolicy(Qt::NoFocus);
        else if (row.tab >= 0)
            tabbed.emplace_back(row.tab, widget);
        // With a duplicate name, the first widget stays the container found by that name, because
        // emplace does not replace an entry.
        byName.emplace(row.name, widget);
        // bindControl throws std::logic_error here when the widget is not of its member's type.
        row.bind(controls, widget);
    }
    // stable_sort keeps rows with the same tab place in table order. For example, tabs 2, 0, 2
    // give the second row first, then the first row, then the third.
    std::stable_sort(tabbed.begin(), tabbed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<QWidget*> order;
    order.reserve(tabbed.size());
    for (const auto& entry : tabbed)
        order.push_back(entry.second);
    // Links each pair of neighbours: the order a, b, c gives a→b and b→c.
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    return order;
}

} // namespace karvel::platform
