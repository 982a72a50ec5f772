/*
 * Lays out the About box as a constant table with one row per control. Each row gives the
 * control's name, kind, position and size in twips, text, back and fore colours, font, alignment,
 * enabled state, tab index and picture resource. The short names defined first only keep the rows
 * narrow. frmAboutControls hands the table out as a read-only span.
 */
#include "frm_about_layout.h"

namespace karvel::about {

namespace {

using platform::ControlKind;
using platform::ControlRow;
using platform::FontStyle;

constexpr auto Picture = ControlKind::Image;
constexpr auto Label = ControlKind::Label;
constexpr auto Boxed = ControlKind::BorderedLabel;
constexpr auto Line = ControlKind::Line;
constexpr auto Button = ControlKind::PlainButton;

constexpr std::uint32_t Black = 0x00000000;
constexpr std::uint32_t Grey = 0x00808080;
constexpr std::uint32_t White = 0x00FFFFFF;
constexpr std::uint32_t PaleYellow = 0x00C0FFFF;
// An empty colour, which is not the same as Black: Black is a value of 0 that a row sets, while
// None sets no colour at all.
constexpr std::optional<std::uint32_t> None = std::nullopt;

// Default-constructed, so every field keeps FontStyle's defaults. The other styles change only the
// fields they name; VersionFont, for instance, sets italic alone.
constexpr FontStyle Regular{};
constexpr FontStyle TitleFont{.face = platform::SerifFace, .points = 9.75, .bold = true};
constexpr FontStyle VersionFont{.italic = true};
constexpr FontStyle DisclaimerFont{.face = platform::SerifFace, .points = 8.25, .italic = true};

// Rows that pass {} instead of these give no alignment flags, as the picture, the lines and the
// buttons do.
constexpr Qt::Alignment TopLeft = Qt::AlignLeft | Qt::AlignTop;
constexpr Qt::Alignment TopCentre = Qt::AlignHCenter | Qt::AlignTop;

// Lines are given as boxes: from their start point, as long as they run and
// as thick as they are drawn (1 pixel, 15 twips; 2 pixels, 30 twips).
// clang-format off
constexpr ControlRow Controls[] = {
//   name              kind     in       left  top   width height text                  back        fore   font            align      enabled tab picture
    {"picIcon",        Picture, nullptr,  240,  240,  480,  480, nullptr,              None,       None,  Regular,        {},        true,   -1, ":/karvel/about/computer.svg"},
    {"lblTitle",       Label,   nullptr, 1050,  120, 1965,  480, "",                   None,       Black, TitleFont,      TopCentre, true,   -1, nullptr},
    {"Label1",         Label,   nullptr, 3720,  120,  855,  375, "Freeware",           None,       None,  Regular,        TopLeft,   true,   -1, nullptr},
    {"lblVersion",     Label,   nullptr, 1050,  720, 3885,  225, "",                   None,       None,  VersionFont,    TopLeft,   true,   -1, nullptr},
    {"lblDescription", Label,   nullptr,  120,  960, 5445, 1125, "",                   None,       Black, Regular,        TopLeft,   true,   -1, nullptr},
    {"Line1(1)",       Line,    nullptr,   90, 2260, 5564,   15, nullptr,              Grey,       None,  Regular,        {},        true,   -1, nullptr},
    {"Line1(0)",       Line,    nullptr,  105, 2280, 5549,   30, nullptr,              White,      None,  Regular,        {},        true,   -1, nullptr},
    {"lblDisclaimer",  Boxed,   nullptr,  120, 2400, 4095, 1065, Disclaimer,           PaleYellow, None,  DisclaimerFont, TopLeft,   true,   -1, nullptr},
    {"cmdOK",          Button,  nullptr, 4440, 2640, 1260,  345, "OK",                 None,       None,  Regular,        {},        true,    0, nullptr},
    {"cmdSysInfo",     Button,  nullptr, 4440, 3075, 1245,  345, "&Infos système...",  None,       None,  Regular,        {},        true,    2, nullptr},
};
// clang-format on

} // namespace

// Returns the static array as a span, valid for the whole run. Its rows fit the 5730 by 3555
// client area: the disclaimer ends at 120 + 4095 = 4215, left of the buttons at 4440, and the
// lower button ends at 3075 + 345 = 3420. Only the two buttons have a tab index other than -1: OK
// has 0 and comes before system info with 2.
std::span<const platform::ControlRow> frmAboutControls()
{
    return Controls;
}

} // namespace karvel::about
