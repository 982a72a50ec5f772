// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_window_layout.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include "navigation_bar.h"
#include "platform/widgets/control_table.h"
#include "site_grid.h"

namespace karvel::main_window {

namespace {

using namespace platform::table;
using platform::ControlRow;
using platform::FontStyle;

// Bold and underlined; the designated initialiser leaves every other FontStyle field at its
// default. It serves the "Nom du Site" frame and the "Informations à retenir" label.
constexpr FontStyle BoldUnderlined{.bold = true, .underline = true};
// Only the point size is set, at 9.75, and only the site list grid's row uses this style.
constexpr FontStyle GridFont{.points = 9.75};

// Binds a row's control name, such as Command1, to the MainWindowControls member that receives the
// widget built from it, such as newButton. The macro is undefined right after the table, so the
// short name goes no further. Positions and sizes are in twips. A row whose "in" column names
// Frame5 sits inside that frame; nullptr places it on the window itself. Colours are 0x00BBGGRR.
// The five record fields start disabled in LockedFieldColor, as the locked register shows them,
// and the save button starts disabled too.
#define CONTROL(name, member) KARVEL_CONTROL(MainWindowControls, name, member)

// clang-format off
constexpr ControlRow Controls[] = {
//   name                 kind          in        left  top   width height text                                   back              fore        font            align         enabled tab picture
    {CONTROL(Command1, newButton),   PictureButton, nullptr,     0,    0,  900,  735, "Nouveau",                             Silver,           None,       Regular,        {},           true,    7, ":/karvel/nouveau.svg"},
    {CONTROL(Command2, saveButton),   PictureButton, nullptr,   900,    0,  900,  735, "Enregistrer",                         Silver,           None,       Regular,        {},           false,   6, ":/karvel/enregistrer.svg"},
    {CONTROL(Command3, deleteButton),   PictureButton, nullptr,  1800,    0,  900,  735, "Supprimer",                           Silver,           None,       Regular,        {},           true,    5, ":/karvel/supprimer.svg"},
    {CONTROL(Command6, backupButton),   PictureButton, nullptr,  2700,    0, 1020,  735, "Sauvegarde",                          Silver,           None,       Regular,        {},           true,    2, ":/karvel/sauvegarde.svg"},
    {CONTROL(Command7, restoreButton),   PictureButton, nullptr,  3720,    0, 1020,  735, "Restitution",                         Silver,           None,       Regular,        {},           true,    3, ":/karvel/restitution.svg"},
    {CONTROL(Frame5, siteFrame),     Frame,         nullptr,     0,  800, 4695, 3375, "Nom du Site",                         Grey,             None,       BoldUnderlined, {},           true,   -1, nullptr},
    {CONTROL(Text5, siteField),      Text,          "Frame5", 1320,    0, 2655,  285, "",                                    LockedFieldColor, None,       Regular,        Left,         false,  12, nullptr, "Nom du Site"},
    {CONTROL(Image1, globePicture),     Image,         "Frame5", 4080,    0,  480,  480, nullptr,                               None,             None,       Regular,        {},           true,   -1, ":/karvel/globe.svg", "Globe : adresse du site"},
    {CONTROL(Label5, urlLabel),     Label,         "Frame5",  120,  360,  735,  255, "URL",                                 None,             None,       Bold,           TopLeft,      true,   -1, nullptr},
    {CONTROL(Label4, httpLabel),     Label,         "Frame5",  120,  600,  615,  255, "http://",                             None,             None,       Bold,           TopLeft,      true,   -1, nullptr},
    {CONTROL(Text2, addressField),      Text,          "Frame5",  720,  480, 3255,  375, "",                                    LockedFieldColor, None,       Regular,        Centred,      false,  16, nullptr, "URL http://"},
    {CONTROL(Command5, goButton),   PlainButton,   "Frame5", 4080,  480,  495,  375, "Go",                                  None,             None,       Regular,        {},           true,   17, nullptr},
    {CONTROL(Label1, infoLabel),     Label,         "Frame5",  120,  960, 2055,  255, "Informations à retenir  :",           Grey,             None,       BoldUnderlined, TopLeft,      true,   -1, nullptr},
    {CONTROL(Text3, userNameField),      Text,          "Frame5", 2400, 1200, 2055,  375, "",                                    LockedFieldColor, None,       Regular,        Centred,      false,  14, nullptr, "Nom que vous avez enregistré"},
    {CONTROL(Label2, userNameLabel),     Label,         "Frame5",  120, 1320, 2295,  375, "Nom que vous avez enregistré",        None,             PaleYellow, Regular,        TopCentre,    true,   -1, nullptr},
    {CONTROL(Text4, passwordField),      Text,          "Frame5", 2400, 1680, 2055,  405, "",                                    LockedFieldColor, None,       Regular,        Centred,      false,  15, nullptr, "Mot de passe que vous avez indiqué"},
    {CONTROL(Label3, passwordLabel),     Label,         "Frame5",  120, 1800, 2295,  615, "Mot de passe que vous avez indiqué",  None,             PaleYellow, Regular,        TopCentre,    true,   -1, nullptr},
    {CONTROL(Image3, notesPicture),     Image,         "Frame5",  120, 2280,  480,  480, nullptr,                               None,             None,       Regular,        {},           true,   -1, ":/karvel/notes.svg", "Bloc-notes : notes"},
    {CONTROL(Text1, notesField),      Memo,          "Frame5",  720, 2280, 3735,  615, "Notes\r\n",                           LockedFieldColor, None,       Regular,        TopLeft,      false,  13, nullptr, "Notes"},
    {CONTROL(Data1, navigationBar),      NavBar,        "Frame5", 2640, 2940, 1815,  375, "sites",                               None,             None,       Bold,           {},           true,   -1, nullptr, "Navigation dans les sites"},
    {CONTROL(Check1, alwaysOnTopBox),     Check,         "Frame5",  120, 3000, 2055,  255, "Toujours apparent",                   Grey,             PaleYellow, Regular,        {},           true,   23, nullptr},
    {CONTROL(Command9, listButton),   PictureButton, nullptr,     0, 4200, 1095,  735, "Liste",                               Silver,           None,       Regular,        {},           true,   10, ":/karvel/liste.svg"},
    {CONTROL(Command11, modifyButton),  PictureButton, nullptr,  1080, 4200, 1215,  735, "Modifier",                            Silver,           None,       Regular,        {},           true,    9, ":/karvel/modifier.svg"},
    {CONTROL(Command8, aboutButton),   PictureButton, nullptr,  2280, 4200, 1215,  735, "Avant Propos",                        Silver,           None,       Regular,        {},           true,    4, ":/karvel/avant_propos.svg"},
    {CONTROL(Command4, quitButton),   PictureButton, nullptr,  3480, 4200, 1260,  735, "Quitter",                             Silver,           None,       Regular,        {},           true,    1, ":/karvel/quitter.svg"},
    {CONTROL(Image2, banner),     Stretched,     nullptr,  4800,    0, 3525,  900, nullptr,                               None,             None,       Regular,        {},           true,   -1, ":/karvel/banner.svg", "Bannière KARVEL"},
    {CONTROL(DBGrid1, siteList),    Grid,          nullptr,  4800,  840, 3525, 3375, nullptr,                               None,             None,       GridFont,       {},           true,    8, nullptr, "Liste des sites"},
    {CONTROL(Label6, closeListLabel),     Label,         nullptr,  6600, 4560, 1095,  255, "Fermer la liste",                     None,             None,       Regular,        TopLeft,      true,   -1, nullptr},
    {CONTROL(Command10, closeListButton),  PictureButton, nullptr,  7800, 4320,  495,  495, "",                                    Grey,             None,       Regular,        {},           true,    0, ":/karvel/fermer_liste.svg", "Fermer la liste"},
};
// clang-format on

#undef CONTROL

} // namespace

// Rows whose left edge is 4800 lie past ClientWidthTwips (4725), so the banner, the grid, the
// close-list label and its button are out of view at the narrow width. For example, the banner
// ends at 4800 + 3525 = 8325 twips and the grid at the same edge; both fit within
// WideOuterWidthTwips (8475), the width at which the list panel shows. In the tab column, the
// frame, labels, pictures and navigation bar carry -1, while the focusable controls carry numbers
// from 0 (the close-list button) up to 23 (the always-on-top box).
std::span<const platform::ControlRow> mainWindowTable()
{
    // The span's extent is deduced from the array, so adding or removing a row needs no change
    // here. The rows are a constexpr array with static storage, so the span stays valid for the
    // whole run of the program.
    return Controls;
}

// Returns the five controls in the record's column order: site, address, user name, password,
// notes. These are the same five rows that start disabled and coloured as locked in the table.
std::array<QWidget*, 5> MainWindowControls::recordFields() const
{
    // The order matters to anyone who pairs these widgets with record columns by index. Keep it in
    // step with the column order when a field is added or moved.
    return {siteField, addressField, userNameField, passwordField, notesField};
}

} // namespace karvel::main_window
