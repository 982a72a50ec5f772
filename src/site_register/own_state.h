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
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

#include "platform/file_lock.h"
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
    // Its lock: instances of one machine write the state one at a time, and
    // read it when no write is under way. Throws platform::FileIoError.
    platform::FileLock lock(platform::FileLock::Mode mode) const;
    // The save stamp of the state kept; none when there is none, or when it
    // cannot be read (nothing to merge back from then).
    std::optional<SaveStamp> stamp() const;
    // The state kept is no more: what it holds must not come back. Throws
    // SaveFailed.
    void forget() const;

private:
    std::filesystem::path file_;
};

// Writes the state kept off the thread that saves the register: a second
// file written beside the register's made every save wait twice on the
// disk. It is handed each register file just put in place, with its lock
// taken while the register's own lock was still held: instances of one
// machine keep their states in the order they saved, and one that reads
// the state waits for a write under way.
class OwnStateKeeper {
public:
    explicit OwnStateKeeper(OwnState state);
    // Waits for the write under way.
    ~OwnStateKeeper();
    OwnStateKeeper(const OwnStateKeeper&) = delete;
    OwnStateKeeper& operator=(const OwnStateKeeper&) = delete;

    const OwnState& state() const noexcept { return state_; }
    // Keeps `written`, the register file just put in place: waits for the
    // previous write, takes the state's lock, and leaves the write to the
    // keeper's thread. The bytes are not copied (a register is tens of
    // megabytes): they must stay as they are until the next keep, or
    // settle, returns. Throws platform::FileIoError when the lock cannot be
    // taken; nothing is kept then.
    void keep(std::span<const unsigned char> written);
    // The save stamp of the file handed last; none before the first.
    std::optional<SaveStamp> handed() const;
    // Returns once the last file handed is written (or given up).
    void settle();

private:
    void write(std::unique_lock<std::mutex>& lock);

    OwnState state_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::span<const unsigned char> bytes_;
    std::optional<platform::FileLock> held_; // while a write is handed and not done
    std::optional<SaveStamp> handed_;
    bool stopping_ = false;
    std::thread writer_; // last: it starts once the rest is there
};

} // namespace karvel
