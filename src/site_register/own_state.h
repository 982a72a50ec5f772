// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The last state of a register that this machine wrote, kept outside the
// folder a synchronising tool shares. Some tools keep no conflict file (a
// folder set to keep none, rsync, unison, a register carried on a USB key
// and copied over the other machine's): they replace the register, and the
// changes made here that the file replacing it lacks would be gone. The
// state kept here still holds them, so they can be merged back. It is the
// register file itself, byte for byte: sealed under the register's key, and
// owner-only like it.
#include <filesystem>
#include <optional>
#include <span>

#include "platform/file_io.h"
#include "sealed_register.h"

namespace karvel {

class OwnState {
public:
    explicit OwnState(std::filesystem::path file)
        : file_(std::move(file))
    {
    }

    // Where a machine keeps its state of `registerFile`: in its data folder,
    // under a name drawn from the register's full path, one for each
    // register.
    static std::filesystem::path fileFor(const std::filesystem::path& dataFolder,
                                         const std::filesystem::path& registerFile);

    const std::filesystem::path& file() const noexcept { return file_; }
    // The save stamp of the state kept; none when there is none, or when it
    // cannot be read (nothing to merge back from then).
    std::optional<SaveStamp> stamp() const;
    // `written`, the register file just written, beside the state kept and
    // flushed, to take its name once the register has taken its own.
    // Throws SaveFailed.
    platform::StagedFile stage(std::span<const unsigned char> written) const;
    // The state kept is no more: what it holds must not come back.
    void forget() const;

private:
    std::filesystem::path file_;
};

} // namespace karvel
