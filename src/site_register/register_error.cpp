// SPDX-License-Identifier: GPL-3.0-or-later
#include "register_error.h"

namespace karvel {

namespace {
// Gives each FileProblem the fixed text that begins a RegisterFileError's message.
const char* describe(FileProblem problem)
{
    switch (problem) {
    case FileProblem::Missing: return "register file missing";
    case FileProblem::Unreadable: return "register file unreadable";
    case FileProblem::NotAPlainFile: return "register is not a plain file";
    case FileProblem::Empty: return "register file empty";
    case FileProblem::NotARegister: return "not a register file";
    case FileProblem::UnsupportedVersion: return "unsupported register format version";
    case FileProblem::Truncated: return "register file truncated";
    case FileProblem::HeaderDamaged: return "register header damaged";
    case FileProblem::KdfLimitsRefused: return "key-derivation limits refused";
    case FileProblem::ContentDamaged: return "register content damaged or tampered with";
    case FileProblem::BadDatabase: return "register content is not a table of sites";
    case FileProblem::TooLarge: return "register file too large";
    }
    // Reached only for a value outside the enumerators, such as one cast from a stray integer,
    // since the switch returns for each named problem.
    return "register file error";
}
} // namespace

// The message is the problem's text, then ": " and the detail when one is given: Truncated with
// detail "12 bytes" reads "register file truncated: 12 bytes"; an empty detail adds nothing.
RegisterFileError::RegisterFileError(FileProblem problem, std::filesystem::path path, const std::string& detail)
    : RegisterError(std::string(describe(problem)) + (detail.empty() ? "" : ": " + detail))
    , problem_(problem)
    , path_(std::move(path))
{
}

// Every SaveFailed, LockNotTaken included, reads "could not save the register: " followed by the
// reason.
SaveFailed::SaveFailed(std::filesystem::path path, const std::string& reason)
    : RegisterError("could not save the register: " + reason)
    , path_(std::move(path))
{
}

namespace {
// The owner is named only for ForeignOwner; the other cases name just the lock file.
std::string lockReason(const std::filesystem::path& lockFile, LockNotTaken::Why why, const std::string& owner)
{
    switch (why) {
    case LockNotTaken::Why::ForeignOwner: return "the lock " + lockFile.string() + " belongs to another user, " + owner;
    case LockNotTaken::Why::HeldTooLong: return "the lock " + lockFile.string() + " is held by another process";
    // Cancelled falls through to the closing return, which also covers any value outside the
    // three.
    case LockNotTaken::Why::Cancelled: break;
    }
    return "the wait for the lock " + lockFile.string() + " was cancelled";
}
} // namespace

// The base is built first, so lockReason reads lockFile and owner before the members below move
// them away.
LockNotTaken::LockNotTaken(std::filesystem::path path, std::filesystem::path lockFile, Why why, std::string owner)
    : SaveFailed(std::move(path), lockReason(lockFile, why, owner))
    , lockFile_(std::move(lockFile))
    , why_(why)
    , owner_(std::move(owner))
{
}

} // namespace karvel
