// SPDX-License-Identifier: GPL-3.0-or-later
#include "register_error.h"

namespace karvel {

namespace {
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
    }
    return "register file error";
}
} // namespace

RegisterFileError::RegisterFileError(FileProblem problem, std::filesystem::path path, const std::string& detail)
    : RegisterError(std::string(describe(problem)) + (detail.empty() ? "" : ": " + detail))
    , problem_(problem)
    , path_(std::move(path))
{
}

SaveFailed::SaveFailed(std::filesystem::path path, const std::string& reason)
    : RegisterError("could not save the register: " + reason)
    , path_(std::move(path))
{
}

} // namespace karvel
