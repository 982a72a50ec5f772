#pragma once

#include <span>

#include "platform/form_builder.h"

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

// Every control of the About box.
std::span<const platform::ControlRow> frmAboutControls();

} // namespace karvel::about
