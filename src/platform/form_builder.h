#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <Qt>

class QWidget;
class QFont;

namespace karvel::platform {

enum class ControlKind {
    PictureButton,    // picture above the caption, own background colour
    PlainButton,      // platform colours
    Frame,            // box with a caption; contains other controls
    TextBox,          // one line
    MultiLineTextBox, // several lines, vertical scroll bar
    Label,
    BorderedLabel,    // a label inside a single-line border
    Line,             // a line drawn in the back colour, as thick as its box
    Image,            // picture drawn at its own size
    StretchedImage,   // picture stretched to the box
    CheckBox,
    Custom,           // made by the caller's factory
};

// The default font of a form, and the two faces that stand in for the
// Windows ones the layouts were drawn with.
inline constexpr const char* SansFace = "Liberation Sans";   // for MS Sans Serif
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

// One row of a form's table of controls. Places and sizes in twips, in the
// client area of the container (the form when `container` is empty).
// Colours 0x00BBGGRR; none means the platform's colour, or for a label a
// transparent background.
struct ControlRow {
    const char* name;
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
};

using CustomFactory = std::function<QWidget*(const ControlRow&, QWidget* parent)>;

// Creates every control of the table on `form`, each named after its row
// (QObject::objectName), in its place, and chains the tab order. Returns the
// controls by name.
std::map<std::string, QWidget*> buildForm(QWidget* form, std::span<const ControlRow> table,
                                          const CustomFactory& custom = {});

// The table's controls that take part in the tab order, in that order.
std::vector<QWidget*> tabOrder(std::span<const ControlRow> table, const std::map<std::string, QWidget*>& controls);

// Sets a widget's background (and the base of an input field) in every state,
// enabled or not.
void setBackground(QWidget* widget, std::uint32_t bgr);

} // namespace karvel::platform
