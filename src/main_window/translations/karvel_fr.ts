<?xml version="1.0" encoding="utf-8"?>
<!-- SPDX-License-Identifier: GPL-3.0-or-later -->
<!DOCTYPE TS>
<!-- The program's texts are written in French; this file gives only the
     French plural forms of those that count something (tr("...", "", n)):
     the first for 0 and 1, the second from 2 on. -->
<TS version="2.1" language="fr_FR" sourcelanguage="fr_FR">
<context>
    <name>karvel::main_window::Interchange</name>
    <message numerus="yes">
        <source>Le fichier
%1
(export %2) contient %n enregistrement(s)</source>
        <translation>
            <numerusform>Le fichier
%1
(export %2) contient %n enregistrement</numerusform>
            <numerusform>Le fichier
%1
(export %2) contient %n enregistrements</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>La base
%1
(%2) contient %n enregistrement(s)</source>
        <translation>
            <numerusform>La base
%1
(%2) contient %n enregistrement</numerusform>
            <numerusform>La base
%1
(%2) contient %n enregistrements</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n élément(s) de la corbeille laissé(s) de côté.</source>
        <translation>
            <numerusform>%n élément de la corbeille laissé de côté.</numerusform>
            <numerusform>%n éléments de la corbeille laissés de côté.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n pièce(s) jointe(s) non importée(s) : KARVEL n&apos;a pas de champ pour les fichiers.</source>
        <translation>
            <numerusform>%n pièce jointe non importée : KARVEL n&apos;a pas de champ pour les fichiers.</numerusform>
            <numerusform>%n pièces jointes non importées : KARVEL n&apos;a pas de champ pour les fichiers.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n élément(s) qui ne sont pas des identifiants (notes, cartes, compte Firefox) laissé(s) de côté.</source>
        <translation>
            <numerusform>%n élément qui n&apos;est pas un identifiant (note, carte, compte Firefox) laissé de côté.</numerusform>
            <numerusform>%n éléments qui ne sont pas des identifiants (notes, cartes, compte Firefox) laissés de côté.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Importer les %n autre(s) ?</source>
        <translation>
            <numerusform>Importer l&apos;autre ?</numerusform>
            <numerusform>Importer les %n autres ?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Ajouter aussi les %n enregistrement(s) déjà présents ?</source>
        <translation>
            <numerusform>Ajouter aussi %n enregistrement déjà présent ?</numerusform>
            <numerusform>Ajouter aussi les %n enregistrements déjà présents ?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Importation de %n enregistrement(s)...</source>
        <translation>
            <numerusform>Importation de %n enregistrement...</numerusform>
            <numerusform>Importation de %n enregistrements...</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n enregistrement(s) importé(s).</source>
        <translation>
            <numerusform>%n enregistrement importé.</numerusform>
            <numerusform>%n enregistrements importés.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Le registre a été exporté dans
%1
(%n enregistrement(s)).</source>
        <translation>
            <numerusform>Le registre a été exporté dans
%1
(%n enregistrement).</numerusform>
            <numerusform>Le registre a été exporté dans
%1
(%n enregistrements).</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>karvel::main_window::RegisterMerging</name>
    <message numerus="yes">
        <source>%n enregistrement(s) ajouté(s)</source>
        <translation>
            <numerusform>%n enregistrement ajouté</numerusform>
            <numerusform>%n enregistrements ajoutés</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n enregistrement(s) modifié(s)</source>
        <translation>
            <numerusform>%n enregistrement modifié</numerusform>
            <numerusform>%n enregistrements modifiés</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n enregistrement(s) supprimé(s)</source>
        <translation>
            <numerusform>%n enregistrement supprimé</numerusform>
            <numerusform>%n enregistrements supprimés</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n conflit(s) gardé(s) : chaque autre version devient un enregistrement à part</source>
        <translation>
            <numerusform>%n conflit gardé : l&apos;autre version devient un enregistrement à part</numerusform>
            <numerusform>%n conflits gardés : chaque autre version devient un enregistrement à part</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>karvel::main_window::FindWindow</name>
    <message numerus="yes">
        <source>%n site(s) trouvé(s)</source>
        <translation>
            <numerusform>%n site trouvé</numerusform>
            <numerusform>%n sites trouvés</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>FailureMessages</name>
    <message numerus="yes">
        <source>… et %n autre(s)</source>
        <translation>
            <numerusform>… et %n autre</numerusform>
            <numerusform>… et %n autres</numerusform>
        </translation>
    </message>
</context>
</TS>
