// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <QWidget>
#include <Qt>

class QFont;

namespace karvel::platform {

enum class ControlKind {
    PictureButton, // picture above the caption, own background colour
    PlainButton, // platform colours
    Frame, // box with a caption; contains other controls
    TextBox, // one line
    MultiLineTextBox, // several lines, vertical scroll bar
    Label,
    BorderedLabel, // a label inside a single-line border
    Line, // a line drawn in the back colour, as thick as its box
    Image, // picture drawn at its own size
    StretchedImage, // picture stretched to the box
    CheckBox,
    // Made by the form's own factory: the platform has no such control.
    NavigationBar, // of a record source
    BoundGrid, // a list bound to a record source
};

// The default font of a form, and the two faces that stand in for the
// Windows ones the layouts were drawn with.
inline constexpr const char* SansFace = "Liberation Sans"; // for MS Sans Serif
inline constexpr const char* SerifFace = "Liberation Serif"; // for Times New Roman
inline constexpr double DefaultPoints = 8.25;

struct FontStyle {
    const char* face = SansFace;
    double points = DefaultPoints;
    bool bold = false;
    bool underline = false;
    bool italic = false;
};

QFont makeFont(const FontStyle& style);

// Stores a built control in the form's struct of typed controls.
using BindControl = void (*)(void* controls, QWidget* widget);

// One row of a form's table of controls. Places and sizes in twips, in the
// client area of the container (the form when `container` is empty).
// Colours 0x00BBGGRR; none means the platform's colour, or for a label a
// transparent background.
struct ControlRow {
    const char* name;
    BindControl bind;
    ControlKind kind;
    const char* container;
    int left, top, width, height;
    const char* text;
    std::optional<std::uint32_t> back;
    std::optional<std::uint32_t> fore;
    FontStyle font;
    Qt::Alignment align;
    bool enabled;
    int tab; // place in the tab order, -1 for none
    const char* picture; // Qt resource path
    // What a screen reader announces, for a control whose meaning is in the
    // label beside it (a text or a caption names itself).
    const char* accessible = nullptr;
};

// Makes the controls of the kinds the platform cannot make itself.
using CustomFactory = std::function<QWidget*(const ControlRow&, QWidget* parent)>;

template <typename Member>
struct ControlMember;
template <typename Controls, typename Widget>
struct ControlMember<Widget * Controls::*> {
    using Form = Controls;
    using Type = Widget;
};

// The row's `bind` for the member that holds the control: `Member` is a
// pointer to a member of the form's struct of controls, of the widget's own
// type. A table that names a widget of another kind fails at once, as the
// form is built.
template <auto Member>
void bindControl(void* controls, QWidget* widget)
{
    using Slot = ControlMember<decltype(Member)>;
    auto* typed = qobject_cast<typename Slot::Type*>(widget);
    if (!typed)
        throw std::logic_error("the control " + widget->objectName().toStdString() + " is not of its member's kind");
    static_cast<typename Slot::Form*>(controls)->*Member = typed;
}

// A form's controls, each in its typed member, and the order of the tab key.
template <typename Controls>
struct BuiltForm {
    Controls controls{};
    std::vector<QWidget*> tabOrder;
};

// Creates every control of the table on `form`, each named after its row
// (QObject::objectName), in its place; hands each to its row's `bind` with
// `controls`; chains the tab order and returns it.
std::vector<QWidget*> buildControls(QWidget* form, std::span<const ControlRow> table, void* controls,
                                    const CustomFactory& custom = {});

template <typename Controls>
BuiltForm<Controls> buildForm(QWidget* form, std::span<const ControlRow> table, const CustomFactory& custom = {})
{
    BuiltForm<Controls> built;
    built.tabOrder = buildControls(form, table, &built.controls, custom);
    return built;
}

// Sets a widget's background (and the base of an input field) in every state,
// enabled or not.
void setBackground(QWidget* widget, std::uint32_t bgr);

} // namespace karvel::platform
