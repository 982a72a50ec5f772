// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What every window's table of controls begins with: short names for the
// kinds, colours, fonts and alignments its rows use.
#include <cstdint>
#include <optional>

#include <Qt>

#include "form_builder.h"

// The first two cells of a row: the control's object name (the window's own
// name for it, which tests and accessibility find it by), and the member of
// the window's struct of controls that receives it (named for what it is).
#define KARVEL_CONTROL(Controls, name, member) #name, &::karvel::platform::bindControl < &Controls::member>

namespace karvel::platform::table {

constexpr auto PictureButton = ControlKind::PictureButton;
constexpr auto PlainButton = ControlKind::PlainButton;
constexpr auto Frame = ControlKind::Frame;
constexpr auto Text = ControlKind::TextBox;
constexpr auto Memo = ControlKind::MultiLineTextBox;
constexpr auto Label = ControlKind::Label;
constexpr auto Boxed = ControlKind::BorderedLabel;
constexpr auto Line = ControlKind::Line;
constexpr auto Image = ControlKind::Image;
constexpr auto Stretched = ControlKind::StretchedImage;
constexpr auto Check = ControlKind::CheckBox;
constexpr auto NavBar = ControlKind::NavigationBar;
constexpr auto Grid = ControlKind::BoundGrid;

// Colours, 0x00BBGGRR; None: the platform's colour (or a transparent label).
constexpr std::uint32_t Black = 0x00000000;
constexpr std::uint32_t Grey = 0x00808080;
constexpr std::uint32_t Silver = 0x00C0C0C0;
constexpr std::uint32_t White = 0x00FFFFFF;
constexpr std::uint32_t PaleYellow = 0x00C0FFFF;
constexpr std::optional<std::uint32_t> None = std::nullopt;

constexpr FontStyle Regular{};
constexpr FontStyle Bold{.bold = true};

constexpr Qt::Alignment Left = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment Centred = Qt::AlignHCenter | Qt::AlignVCenter;
constexpr Qt::Alignment TopLeft = Qt::AlignLeft | Qt::AlignTop;
constexpr Qt::Alignment TopCentre = Qt::AlignHCenter | Qt::AlignTop;

} // namespace karvel::platform::table
