// SPDX-License-Identifier: GPL-3.0-or-later
#include <set>

#include <gtest/gtest.h>

#include "failure_messages/failure_messages.h"
#include "site_register/kdbx_header.h"

using namespace karvel;

namespace {

// Tests that the failure_messages functions turn each register, database, import and key error
// into its own French sentence. Each message must name the file concerned and leave out the
// English detail carried by the exception. A database's oversized content is worded differently
// from an export's. A refused key is explained by whether a password, a key file or both were
// given. Sets of the messages produced catch two problems that share the same wording.
TEST(FileProblemMessageTest, EveryProblemHasItsOwnFrenchWords)
{
    std::set<QString> seen;
    for (FileProblem problem : {FileProblem::Unreadable, FileProblem::NotAPlainFile, FileProblem::Empty,
                                FileProblem::NotARegister, FileProblem::UnsupportedVersion, FileProblem::Truncated,
                                FileProblem::HeaderDamaged, FileProblem::KdfLimitsRefused, FileProblem::BadDatabase}) {
        const QString message = failure_messages::registerFileProblem(RegisterFileError(problem, "/x/site.mdb"));
        EXPECT_TRUE(message.contains(QStringLiteral("/x/site.mdb")));
        EXPECT_TRUE(seen.insert(message).second) << message.toStdString();
    }
}

// Every problem of a KeePass database is told in its own French words,
// naming the database; its content too large is the content's, not the
// file's as for an export.
TEST(DatabaseMessageTest, EveryProblemOfADatabaseHasItsOwnFrenchWords)
{
    using Problem = kdbx::KdbxError::Problem;
    const std::filesystem::path file = "/x/coffre.kdbx";
    std::set<QString> seen;
    for (Problem problem : {Problem::NotKdbx, Problem::UnsupportedVersion, Problem::Damaged, Problem::UnknownCipher,
                            Problem::UnknownKdf, Problem::BadKeyFile, Problem::KdfRefused, Problem::WrongKey}) {
        // The error carries an English detail on purpose; the check below shows that it never
        // reaches the user.
        const QString message = failure_messages::databaseImportFailure(
            std::make_exception_ptr(kdbx::KdbxError(problem, "detail in English")), file);
        EXPECT_TRUE(message.contains(QStringLiteral("/x/coffre.kdbx"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("Rien n'a été importé."))) << message.toStdString();
        EXPECT_FALSE(message.contains(QStringLiteral("English"))) << message.toStdString();
        EXPECT_TRUE(seen.insert(message).second) << message.toStdString();
    }
    const ImportError tooLarge(ImportError::Problem::TooLarge, "the database's content goes beyond the limit");
    const QString content = failure_messages::databaseImportFailure(std::make_exception_ptr(tooLarge), file);
    EXPECT_TRUE(content.contains(QStringLiteral("est trop grande pour être importée"))) << content.toStdString();
    EXPECT_FALSE(content.contains(QStringLiteral("export"))) << content.toStdString();
    EXPECT_TRUE(failure_messages::importFailure(tooLarge, file).contains(QStringLiteral("export")))
        << "an export's file is said otherwise";
    const ImportError outsized(ImportError::Problem::OutsizedXml, "a comment of more than 1048576 bytes", 7);
    for (const auto& [said, whose] :
         {std::pair{failure_messages::databaseImportFailure(std::make_exception_ptr(outsized), file), "base KeePass"},
          std::pair{failure_messages::importFailure(outsized, file), "export KeePass 2"}}) {
        EXPECT_TRUE(said.contains(QStringLiteral("à la ligne 7"))) << said.toStdString();
        // The limit of 1048576 bytes stated in the English detail must come out as "plus de 1
        // Mio". The literal word "bytes" must not appear.
        EXPECT_TRUE(said.contains(QStringLiteral("plus de 1 Mio"))) << said.toStdString();
        EXPECT_TRUE(said.contains(QString::fromUtf8(whose))) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("bytes"))) << said.toStdString();
    }
}

// The box of the key says why it asks again: what the key held, or what
// is wrong with its key file, named.
TEST(DatabaseMessageTest, ARefusedKeyIsSaidForWhatItHeld)
{
    const std::filesystem::path keyFile = "/x/coffre.key";
    // A single exception_ptr is shared by the three WrongKey cases, so the check at the end can
    // tell them apart by pointer comparison.
    const auto wrong = std::make_exception_ptr(kdbx::KdbxError(kdbx::KdbxError::Problem::WrongKey, "wrong"));
    const struct {
        std::exception_ptr failure;
        bool withPassword;
        std::optional<std::filesystem::path> keyFile;
        const char* said;
    } cases[] = {
        {wrong, true, std::nullopt, "Ce mot de passe n'ouvre pas la base"},
        {wrong, false, keyFile, "Ce fichier clé seul n'ouvre pas la base"},
        {wrong, true, keyFile, "Ce mot de passe et ce fichier clé n'ouvrent pas la base"},
        {std::make_exception_ptr(kdbx::KdbxError(kdbx::KdbxError::Problem::BadKeyFile, "hash")), true, keyFile,
         "est endommagé"},
        {std::make_exception_ptr(platform::NotAPlainFile(keyFile, platform::FileKind::Folder)), true, keyFile,
         "c'est un dossier"},
        {std::make_exception_ptr(platform::FileTooLarge(keyFile)), true, keyFile,
         "aucun fichier clé n'est aussi grand"},
        {std::make_exception_ptr(
             platform::FileIoError(std::make_error_code(std::errc::permission_denied), "cannot open")),
         true, keyFile, "ne peut pas être lu : vous n'avez pas le droit d'y accéder"},
    };
    for (const auto& c : cases) {
        const QString said = failure_messages::databaseKeyRefused(c.failure, c.withPassword, c.keyFile);
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.said))) << said.toStdString();
        // Only the WrongKey messages leave out the key file's path. Every other key-file failure
        // names the file it could not use.
        EXPECT_EQ(said.contains(QStringLiteral("/x/coffre.key")), c.failure != wrong) << said.toStdString();
    }
}

} // namespace
