// SPDX-License-Identifier: GPL-3.0-or-later
#include "own_state.h"

#include <array>
#include <string>
#include <system_error>

#include <sodium.h>

#include "platform/file_io.h"
#include "register_error.h"

namespace karvel {

std::filesystem::path OwnState::fileFor(const std::filesystem::path& dataFolder,
                                        const std::filesystem::path& registerFile)
{
    std::error_code ignored; // a register not there yet is named as given
    // weakly_canonical resolves the part of the path that exists and appends the rest; on error it
    // gives an empty path, and the absolute one is used instead.
    std::filesystem::path full = std::filesystem::weakly_canonical(std::filesystem::absolute(registerFile), ignored);
    if (full.empty())
        full = std::filesystem::absolute(registerFile);
    const std::string& name = full.native();
    std::array<unsigned char, 16> digest{};
    // An unkeyed 16-byte BLAKE2b digest of the native path string: the same register reached
    // through different spellings gives one name as far as the path resolves.
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(name.data()), name.size(),
                       nullptr, 0);
    // 32 hex digits and the NUL that sodium_bin2hex writes.
    std::array<char, 2 * 16 + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
    return dataFolder / "karvel1" / "own-state" / (std::string(hex.data()) + ".mdb");
}

platform::FileLock OwnState::lock(platform::FileLock::Mode mode) const
{
    // The state's folder is made first, owner-only, so the lock file beside it can be created even
    // before the first state is kept.
    platform::createPrivateFolders(file_.parent_path());
    return platform::FileLock(file_.string() + ".lock", mode);
}

std::optional<SaveStamp> OwnState::stamp() const
{
    try {
        // Only the sealed header is read; a missing or unreadable file gives none, while an error
        // from saveStampOf reaches the caller.
        return saveStampOf(platform::readFileStart(file_, SealedHeader::Size));
    } catch (const platform::FileIoError&) {
        return std::nullopt;
    }
}

void OwnState::forget() const
{
    std::error_code code;
    // A file that is not there is no error for remove with an error_code, so forgetting twice
    // succeeds.
    std::filesystem::remove(file_, code);
    if (code)
        throw SaveFailed(file_, code.message());
}

OwnStateKeeper::OwnStateKeeper(OwnState state)
    : state_(std::move(state))
    , writer_([this] {
        std::unique_lock lock(mutex_);
        while (true) {
            changed_.wait(lock, [this] { return held_.has_value() || stopping_; });
            if (!held_)
                return;
            write(lock);
        }
    })
{
}

OwnStateKeeper::~OwnStateKeeper()
{
    {
        const std::lock_guard lock(mutex_);
        // Set under the mutex, so the writer cannot test stopping_ and then miss the notify before
        // it waits.
        stopping_ = true;
    }
    changed_.notify_all();
    writer_.join(); // after the write handed last
}

void OwnStateKeeper::keep(std::span<const unsigned char> written)
{
    // Waiting first lets the previous write release its lock, so this keeper does not block on a
    // lock it holds itself.
    settle();
    platform::FileLock taken = state_.lock(platform::FileLock::Mode::Exclusive);
    const std::lock_guard lock(mutex_);
    bytes_ = written;
    // The exclusive lock stays in held_ until write has put the file down, so another instance
    // reading the state waits for it.
    held_.emplace(std::move(taken));
    handed_ = saveStampOf(written);
    changed_.notify_all();
}

std::optional<SaveStamp> OwnStateKeeper::handed() const
{
    const std::lock_guard lock(mutex_);
    return handed_;
}

void OwnStateKeeper::settle()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !held_.has_value(); });
}

void OwnStateKeeper::write(std::unique_lock<std::mutex>& lock)
{
    // The mutex is let go during the disk write so that handed() does not wait on the disk; bytes_
    // cannot change meanwhile, since keep settles first.
    lock.unlock();
    try {
        platform::writeFileAtomically(state_.file(), bytes_);
    } catch (const platform::FileIoError&) {
        // The state kept before stays: older than the register, which took
        // it up before its own save, it brings nothing when merged back. The
        // next save writes it again.
    }
    lock.lock();
    bytes_ = {};
    // Dropping held_ releases the file lock, and the notify wakes settle and a keep waiting in it.
    held_.reset();
    changed_.notify_all();
}

} // namespace karvel
