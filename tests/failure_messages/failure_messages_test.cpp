// SPDX-License-Identifier: GPL-3.0-or-later
#include <set>

#include <gtest/gtest.h>

#include "failure_messages/failure_messages.h"

using namespace karvel;

namespace {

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

} // namespace
