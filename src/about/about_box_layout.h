// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>

#include "platform/widgets/form_builder.h"

class QFrame;
class QLabel;
class QPushButton;

namespace karvel::about {

inline constexpr int ClientWidthTwips = 5730;
inline constexpr int ClientHeightTwips = 3555;
// Where the client area's top-left corner stands on the screen.
inline constexpr int ScreenLeftTwips = 2340;
inline constexpr int ScreenTopTwips = 1935;

// The fixed texts, exactly as the system has them.
inline constexpr const char* Description
    = "Pour bénéficier des services gratuits de certains sites, vous devez au préalable vous inscrire, le plus "
      "souvent en y laissant vos coordonnéess. Un nom (ou votre e-mail) puis un mot de passe sont généralement "
      "nécessaires pour vous identifier et ainsi bénéficier des services proposés. Cet utilitaire a été conçu pour "
      "enregistrer toutes ces informations ";
inline constexpr const char* Disclaimer
    = "Avertissement: Le logiciel est fourni tel quel, sans aucune garantie.l 'auteur ne saurait voir sa "
      "responsabilité engagée en cas de dommages de quelque nature que ce soit subis par l'utilisateur ou des "
      "tiers et résultant directement ou indirectement de son utilisation...";

// The About box's controls, each in a member of its own kind and name. The
// two parts of the engraved line are the control array Line1: Line1(1) the
// grey line, Line1(0) the white one under it.
struct AboutBoxControls {
    QLabel* computerPicture;
    QLabel* titleLabel;
    QLabel* infoLabel;
    QLabel* versionLabel;
    QLabel* descriptionLabel;
    QFrame* greyLine;
    QFrame* whiteLine;
    QLabel* disclaimerLabel;
    QPushButton* okButton;
    QPushButton* systemInfoButton;
};

// Every control of the About box.
std::span<const platform::ControlRow> aboutBoxTable();

} // namespace karvel::about
