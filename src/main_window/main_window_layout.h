// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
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
class QWidget;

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

inline constexpr const char* MainWindowCaption = "Karvel  version 1.0";

class NavigationBar;
class SiteGrid;

// The main window's controls, each in a member of its own kind and name.
struct MainWindowControls {
    QToolButton* newButton; // Nouveau
    QToolButton* saveButton; // Enregistrer
    QToolButton* deleteButton; // Supprimer
    QToolButton* backupButton; // Sauvegarde
    QToolButton* restoreButton; // Restitution
    QGroupBox* siteFrame;
    QLineEdit* siteField; // site
    QLabel* globePicture;
    QLabel* urlLabel;
    QLabel* httpLabel;
    QLineEdit* addressField; // adresse
    QPushButton* goButton; // Go
    QLabel* infoLabel;
    QLineEdit* userNameField; // Nom
    QLabel* userNameLabel;
    QLineEdit* passwordField; // Passe
    QLabel* passwordLabel;
    QLabel* notesPicture;
    QPlainTextEdit* notesField; // notes
    NavigationBar* navigationBar;
    QCheckBox* alwaysOnTopBox; // Toujours apparent
    QToolButton* listButton; // Liste
    QToolButton* modifyButton; // Modifier
    QToolButton* aboutButton; // Avant Propos
    QToolButton* quitButton; // Quitter
    QLabel* banner; // banner
    SiteGrid* siteList;
    QLabel* closeListLabel; // Fermer la liste
    QToolButton* closeListButton; // closes the list

    // The five fields of the record, in the order of its columns.
    std::array<QWidget*, 5> recordFields() const;
};

// Every control of the main window, as it stands at start.
std::span<const platform::ControlRow> mainWindowTable();

} // namespace karvel::main_window
