// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>

#include "platform/widgets/form_builder.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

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

class NavigationBar;
class SiteGrid;

// The main window's controls, each in a member of its own kind and name.
struct Form1Controls {
    QToolButton* Command1; // Nouveau
    QToolButton* Command2; // Enregistrer
    QToolButton* Command3; // Supprimer
    QToolButton* Command6; // Sauvegarde
    QToolButton* Command7; // Restitution
    QGroupBox* Frame5;
    QLineEdit* Text5; // site
    QLabel* Image1;
    QLabel* Label5;
    QLabel* Label4;
    QLineEdit* Text2; // adresse
    QPushButton* Command5; // Go
    QLabel* Label1;
    QLineEdit* Text3; // Nom
    QLabel* Label2;
    QLineEdit* Text4; // Passe
    QLabel* Label3;
    QLabel* Image3;
    QPlainTextEdit* Text1; // notes
    NavigationBar* Data1;
    QCheckBox* Check1; // Toujours apparent
    QToolButton* Command9; // Liste
    QToolButton* Command11; // Modifier
    QToolButton* Command8; // Avant Propos
    QToolButton* Command4; // Quitter
    QLabel* Image2; // banner
    SiteGrid* DBGrid1;
    QLabel* Label6; // Fermer la liste
    QToolButton* Command10; // closes the list
};

// Every control of the main window, as it stands at start.
std::span<const platform::ControlRow> form1Table();

} // namespace karvel::main_window
