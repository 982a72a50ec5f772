// SPDX-License-Identifier: GPL-3.0-or-later
#include "about_box_layout.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "platform/widgets/control_table.h"

namespace karvel::about {

namespace {

using namespace platform::table;
using platform::ControlRow;
using platform::FontStyle;

// The title's serif face at 9.75 points, bold. The same three styles are written out again in
// frm_about_layout.cpp, so a change here does not reach that table.
constexpr FontStyle TitleFont{.face = platform::SerifFace, .points = 9.75, .bold = true};
// Only italic is set, so face and size keep FontStyle's defaults.
constexpr FontStyle VersionFont{.italic = true};
constexpr FontStyle DisclaimerFont{.face = platform::SerifFace, .points = 8.25, .italic = true};

// Pairs a row's control name with the AboutBoxControls member it fills. The two line rows spell
// both fields out by hand, because their names "Line1(1)" and "Line1(0)" are not member names. The
// macro is undefined after the table, so it stays local to it.
#define CONTROL(name, member) KARVEL_CONTROL(AboutBoxControls, name, member)

// Lines are given as boxes: from their start point, as long as they run and
// as thick as they are drawn (1 pixel, 15 twips; 2 pixels, 30 twips).
// clang-format off
constexpr ControlRow Controls[] = {
//   name                    kind         in       left  top   width height text                  back        fore   font            align      enabled tab picture
    {CONTROL(picIcon, computerPicture),        Image,       nullptr,  240,  240,  480,  480, nullptr,              None,       None,  Regular,        {},        true,   -1, ":/karvel/about/computer.svg", "Ordinateur"},
    {CONTROL(lblTitle, titleLabel),       Label,       nullptr, 1050,  120, 1965,  480, "",                   None,       Black, TitleFont,      TopCentre, true,   -1, nullptr},
    {CONTROL(Label1, infoLabel),         Label,       nullptr, 3720,  120,  855,  375, "Freeware",           None,       None,  Regular,        TopLeft,   true,   -1, nullptr},
    {CONTROL(lblVersion, versionLabel),     Label,       nullptr, 1050,  720, 3885,  225, "",                   None,       None,  VersionFont,    TopLeft,   true,   -1, nullptr},
    {CONTROL(lblDescription, descriptionLabel), Label,       nullptr,  120,  960, 5445, 1125, "",                   None,       Black, Regular,        TopLeft,   true,   -1, nullptr},
    {"Line1(1)", &platform::bindControl<&AboutBoxControls::greyLine>, Line,        nullptr,   90, 2260, 5564,   15, nullptr,              Grey,       None,  Regular,        {},        true,   -1, nullptr},
    {"Line1(0)", &platform::bindControl<&AboutBoxControls::whiteLine>, Line,        nullptr,  105, 2280, 5549,   30, nullptr,              White,      None,  Regular,        {},        true,   -1, nullptr},
    {CONTROL(lblDisclaimer, disclaimerLabel),  Boxed,       nullptr,  120, 2400, 4095, 1065, Disclaimer,           PaleYellow, None,  DisclaimerFont, TopLeft,   true,   -1, nullptr},
    {CONTROL(cmdOK, okButton),          PlainButton, nullptr, 4440, 2640, 1260,  345, "OK",                 None,       None,  Regular,        {},        true,    0, nullptr},
    {CONTROL(cmdSysInfo, systemInfoButton),     PlainButton, nullptr, 4440, 3075, 1245,  345, "&Infos système...",  None,       None,  Regular,        {},        true,    2, nullptr},
};
// clang-format on

#undef CONTROL

} // namespace

// Hands out the static table as a span that stays valid for the whole run. Worked numbers from it:
// the grey line starts at 90 and runs 5564 twips, and the white one starts 15 later and runs 15
// less, so both end at 5654. The white line's top at 2280 lies just under the grey line's 1-pixel
// band, which starts at 2260.
std::span<const platform::ControlRow> aboutBoxTable()
{
    return Controls;
}

} // namespace karvel::about
