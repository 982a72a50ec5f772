/*
 * Holds the main window's starting layout as one constant table of 29 control rows, one per member
 * of Form1Controls, and form1Controls hands out a read-only view of it. Each row gives a control's
 * name, kind, containing control, left, top, width, height, caption, back and fore colours, font,
 * alignment, enabled state, tab value and picture resource, in the order of the column line above
 * the table. The short aliases keep every row on one line. Frame5's row comes before the 20 rows
 * naming it in their "in" column, whose boxes all end within its 4695 by 3375 size: Image1, for
 * one, runs from 4080 to 4560. The five record fields start disabled on LockedFieldColor, as does
 * Command2.
 */
#include "form1_layout.h"

namespace karvel::main_window {

namespace {

using platform::ControlKind;
using platform::ControlRow;
using platform::FontStyle;

// Short names for the platform::ControlKind values used in the kind column; Plain serves only
// Command5, Memo only Text1, Stretched only the Image2 banner and Check only Check1.
constexpr auto Picture = ControlKind::PictureButton;
constexpr auto Plain = ControlKind::PlainButton;
constexpr auto Frame = ControlKind::Frame;
constexpr auto Text = ControlKind::TextBox;
constexpr auto Memo = ControlKind::MultiLineTextBox;
constexpr auto Label = ControlKind::Label;
constexpr auto Image = ControlKind::Image;
constexpr auto Stretched = ControlKind::StretchedImage;
constexpr auto Check = ControlKind::CheckBox;
constexpr auto Custom = ControlKind::Custom; // Data1: navigation bar; DBGrid1: list

// Colours in the 0x00BBGGRR layout the header gives; Grey holds the same value as FormBackColor
// and PaleYellow the same as EntryFieldColor, and PaleYellow is used here only as the fore colour
// of Label2, Label3 and Check1.
constexpr std::uint32_t Silver = 0x00C0C0C0;
constexpr std::uint32_t Grey = 0x00808080;
constexpr std::uint32_t PaleYellow = 0x00C0FFFF;

// Regular is value-initialised, so every FontStyle field keeps its default; Bold and
// BoldUnderlined set only those flags, and GridFont sets only the point size, for DBGrid1 alone.
constexpr FontStyle Regular{};
constexpr FontStyle Bold{.bold = true};
constexpr FontStyle BoldUnderlined{.bold = true, .underline = true};
constexpr FontStyle GridFont{.points = 9.75};

// The two vertically centred alignments go to the single-line fields: Left to Text5, Centred to
// Text2, Text3 and Text4. The top-aligned pair goes to labels, and LabelLeft also to the memo
// Text1 so its text starts at the top. Rows with {} pass an empty Qt::Alignment.
constexpr Qt::Alignment Left = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment Centred = Qt::AlignHCenter | Qt::AlignVCenter;
constexpr Qt::Alignment LabelLeft = Qt::AlignLeft | Qt::AlignTop;
constexpr Qt::Alignment LabelCentred = Qt::AlignHCenter | Qt::AlignTop;
// None fills the back and fore columns where a row sets no colour; the optional keeps that apart
// from an explicit colour whose value is zero.
constexpr std::optional<std::uint32_t> None = std::nullopt;

// clang-format off
constexpr ControlRow Controls[] = {
//   name         kind       in        left  top   width height text                                   back              fore        font            align         enabled tab picture
    {"Command1",  Picture,   nullptr,     0,    0,  900,  735, "Nouveau",                             Silver,           None,       Regular,        {},           true,    7, ":/karvel/nouveau.svg"},
    {"Command2",  Picture,   nullptr,   900,    0,  900,  735, "Enregistrer",                         Silver,           None,       Regular,        {},           false,   6, ":/karvel/enregistrer.svg"},
    {"Command3",  Picture,   nullptr,  1800,    0,  900,  735, "Supprimer",                           Silver,           None,       Regular,        {},           true,    5, ":/karvel/supprimer.svg"},
    {"Command6",  Picture,   nullptr,  2700,    0, 1020,  735, "Sauvegarde",                          Silver,           None,       Regular,        {},           true,    2, ":/karvel/sauvegarde.svg"},
    {"Command7",  Picture,   nullptr,  3720,    0, 1020,  735, "Restitution",                         Silver,           None,       Regular,        {},           true,    3, ":/karvel/restitution.svg"},
    {"Frame5",    Frame,     nullptr,     0,  800, 4695, 3375, "Nom du Site",                         Grey,             None,       BoldUnderlined, {},           true,   -1, nullptr},
    {"Text5",     Text,      "Frame5", 1320,    0, 2655,  285, "",                                    LockedFieldColor, None,       Regular,        Left,         false,  12, nullptr},
    {"Image1",    Image,     "Frame5", 4080,    0,  480,  480, nullptr,                               None,             None,       Regular,        {},           true,   -1, ":/karvel/globe.svg"},
    {"Label5",    Label,     "Frame5",  120,  360,  735,  255, "URL",                                 None,             None,       Bold,           LabelLeft,    true,   -1, nullptr},
    {"Label4",    Label,     "Frame5",  120,  600,  615,  255, "http://",                             None,             None,       Bold,           LabelLeft,    true,   -1, nullptr},
    {"Text2",     Text,      "Frame5",  720,  480, 3255,  375, "",                                    LockedFieldColor, None,       Regular,        Centred,      false,  16, nullptr},
    {"Command5",  Plain,     "Frame5", 4080,  480,  495,  375, "Go",                                  None,             None,       Regular,        {},           true,   17, nullptr},
    {"Label1",    Label,     "Frame5",  120,  960, 2055,  255, "Informations à retenir  :",           Grey,             None,       BoldUnderlined, LabelLeft,    true,   -1, nullptr},
    {"Text3",     Text,      "Frame5", 2400, 1200, 2055,  375, "",                                    LockedFieldColor, None,       Regular,        Centred,      false,  14, nullptr},
    {"Label2",    Label,     "Frame5",  120, 1320, 2295,  375, "Nom que vous avez enregistré",        None,             PaleYellow, Regular,        LabelCentred, true,   -1, nullptr},
    {"Text4",     Text,      "Frame5", 2400, 1680, 2055,  405, "",                                    LockedFieldColor, None,       Regular,        Centred,      false,  15, nullptr},
    {"Label3",    Label,     "Frame5",  120, 1800, 2295,  615, "Mot de passe que vous avez indiqué",  None,             PaleYellow, Regular,        LabelCentred, true,   -1, nullptr},
    {"Image3",    Image,     "Frame5",  120, 2280,  480,  480, nullptr,                               None,             None,       Regular,        {},           true,   -1, ":/karvel/notes.svg"},
    {"Text1",     Memo,      "Frame5",  720, 2280, 3735,  615, "Notes\r\n",                           LockedFieldColor, None,       Regular,        LabelLeft,    false,  13, nullptr},
    {"Data1",     Custom,    "Frame5", 2640, 2940, 1815,  375, "sites",                               None,             None,       Bold,           {},           true,   -1, nullptr},
    {"Check1",    Check,     "Frame5",  120, 3000, 2055,  255, "Toujours apparent",                   Grey,             PaleYellow, Regular,        {},           true,   23, nullptr},
    {"Command9",  Picture,   nullptr,     0, 4200, 1095,  735, "Liste",                               Silver,           None,       Regular,        {},           true,   10, ":/karvel/liste.svg"},
    {"Command11", Picture,   nullptr,  1080, 4200, 1215,  735, "Modifier",                            Silver,           None,       Regular,        {},           true,    9, ":/karvel/modifier.svg"},
    {"Command8",  Picture,   nullptr,  2280, 4200, 1215,  735, "Avant Propos",                        Silver,           None,       Regular,        {},           true,    4, ":/karvel/avant_propos.svg"},
    {"Command4",  Picture,   nullptr,  3480, 4200, 1260,  735, "Quitter",                             Silver,           None,       Regular,        {},           true,    1, ":/karvel/quitter.svg"},
    {"Image2",    Stretched, nullptr,  4800,    0, 3525,  900, nullptr,                               None,             None,       Regular,        {},           true,   -1, ":/karvel/banner.svg"},
    {"DBGrid1",   Custom,    nullptr,  4800,  840, 3525, 3375, nullptr,                               None,             None,       GridFont,       {},           true,    8, nullptr},
    {"Label6",    Label,     nullptr,  6600, 4560, 1095,  255, "Fermer la liste",                     None,             None,       Regular,        LabelLeft,    true,   -1, nullptr},
    {"Command10", Picture,   nullptr,  7800, 4320,  495,  495, "",                                    Grey,             None,       Regular,        {},           true,    0, ":/karvel/fermer_liste.svg"},
};
// clang-format on

} // namespace

// The rows from Image2 onwards start at left 4800, past ClientWidthTwips 4725, and end by 8325
// (4800 + 3525), inside WideOuterWidthTwips 8475. The narrow outer width leaves them out of view
// and the wide one shows them.
std::span<const platform::ControlRow> form1Controls()
{
    // The array converts to a span whose size is deduced, here 29, so a row added to the table
    // reaches callers with no change here. The span points at static storage and stays valid for
    // the whole run.
    return Controls;
}

} // namespace karvel::main_window
