// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

namespace karvel::app {

// Where the register lives when no file is named: in the user's data folder.
inline constexpr const char* RegisterInDataFolder = "karvel1/site.mdb";

// What the program is started with: `karvel [FICHIER]`, so that a register
// can live elsewhere than in the data folder (a synchronised folder), and
// the usual --help and --version.
class CommandLine {
public:
    CommandLine();

    // Reads the arguments as Qt left them, the program's name first. False,
    // with errorText(), for an option it does not know or more than one file.
    bool parse(const QStringList& arguments);
    QString errorText() const { return error_; }
    bool helpAsked() const { return parser_.isSet(help_); }
    bool versionAsked() const { return parser_.isSet(version_); }
    QString helpText() const { return parser_.helpText(); }

    // The register to open: the file named, made absolute against the
    // working folder (the program may change folder later, and the lock and
    // the dated copies sit beside it), else `inDataFolder`.
    std::filesystem::path registerFile(const std::filesystem::path& inDataFolder) const;

private:
    QCommandLineParser parser_;
    QCommandLineOption help_;
    QCommandLineOption version_;
    QString error_;
};

} // namespace karvel::app
