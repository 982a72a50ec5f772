// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace karvel::backup {

enum class ArchiveProblem {
    InputMissing, // no file at InputPath
    InputUnreadable,
    OutputFailed, // the output could not be written (see code())
    ArchiveDamaged, // not a readable zip, or its content fails its check
    NotOurArchive, // a zip, but not one register file
    NotAPlainFile, // a link, a folder, a pipe or a device where a file is read or written
    TooLarge,
};

class ArchiveError : public std::runtime_error {
public:
    ArchiveError(ArchiveProblem problem, const std::string& what, std::error_code code = {})
        : std::runtime_error(what)
        , problem_(problem)
        , code_(code)
    {
    }
    ArchiveProblem problem() const noexcept { return problem_; }
    std::error_code code() const noexcept { return code_; }

private:
    ArchiveProblem problem_;
    std::error_code code_;
};

// The archiver `zip`: two paths set right before one call. Pack reads the
// file at InputPath and writes an archive holding it at OutputPath; Unpack
// reads the archive at InputPath and writes the file it holds at OutputPath
// (a file, not a folder). Each returns only when its output is complete on
// disk; a failure raises ArchiveError and leaves the output as it was.
class Archiver {
public:
    virtual ~Archiver() = default;
    virtual void InputPath(const std::filesystem::path& path) = 0;
    virtual void OutputPath(const std::filesystem::path& path) = 0;
    virtual void Pack() = 0;
    virtual void Unpack() = 0;
};

// A standard zip archive of one stored entry named after the packed file,
// readable by any unzip tool. Archives are treated as hostile when
// unpacked: one entry only, its name never used as a path, its size capped
// and counted, its CRC checked.
class ZipArchiver : public Archiver {
public:
    static constexpr std::uintmax_t MaxEntryBytes = std::uintmax_t(256) << 20;

    void InputPath(const std::filesystem::path& path) override { input_ = path; }
    void OutputPath(const std::filesystem::path& path) override { output_ = path; }
    void Pack() override;
    void Unpack() override;

private:
    std::filesystem::path input_;
    std::filesystem::path output_;
};

} // namespace karvel::backup
