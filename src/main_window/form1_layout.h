#pragma once

#include <cstdint>
#include <span>

#include "platform/form_builder.h"

namespace karvel::main_window {

// Background of the five record fields while locked, and while open for
// entry (0x00BBGGRR).
inline constexpr std::uint32_t LockedFieldColor = 0x00FFC0C0;
inline constexpr std::uint32_t EntryFieldColor = 0x00C0FFFF;

inline constexpr std::uint32_t FormBackColor = 0x00808080;
inline constexpr int ClientWidthTwips = 4725;
inline constexpr int ClientHeightTwips = 4845;
// Outer widths: the list panel out of view, and in view.
inline constexpr int NarrowOuterWidthTwips = 4815;
inline constexpr int WideOuterWidthTwips = 8475;

inline constexpr const char* Form1Caption = "Karvel  version 1.0";

// Every control of the main window, as it stands at start.
std::span<const platform::ControlRow> form1Controls();

} // namespace karvel::main_window
