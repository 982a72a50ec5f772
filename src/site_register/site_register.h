// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "master_key.h"
#include "own_state.h"
#include "platform/file_io.h"
#include "platform/file_lock.h"
#include "register_merge.h"
#include "sealed_register.h"
#include "site_table.h"
#include "staged_addition.h"

namespace karvel {

class SiteRegister;

// No register is larger: 100,000 records take 14 MB. A file named like one
// that is larger is refused before it is read.
inline constexpr std::uint64_t MaxRegisterFileBytes = std::uint64_t{512} << 20;

// A register file read from disk and checked as far as it can be without the
// master password, so a damaged file is reported before any password is
// asked for.
class LockedRegister {
public:
    // Where the file comes from: the program's own register, or outside (a
    // restored backup), whose database is checked page by page too.
    enum class Origin { Own, Outside };

    // Throws RegisterFileError.
    static LockedRegister read(const std::filesystem::path& path, Origin origin = Origin::Own);

    LockedRegister(const LockedRegister& other);
    LockedRegister(LockedRegister&&) noexcept = default;
    LockedRegister& operator=(LockedRegister&&) noexcept = default;

    const KdfParams& kdf() const noexcept { return kdf_; }
    // The file as it was read.
    const platform::FileIdentity& identity() const noexcept { return identity_; }
    // Derives the key (the slow part) and opens the register. Throws
    // WrongPassword or RegisterFileError. On an rvalue the file's bytes
    // become the database where they lie (one copy of the register in
    // memory, never two); a wrong password leaves them for another try. On
    // an lvalue they are copied first.
    SiteRegister unlock(const SecureBytes& password) const&;
    SiteRegister unlock(MasterKey key) const&;
    SiteRegister unlock(const SecureBytes& password) &&;
    SiteRegister unlock(MasterKey key) &&;

private:
    LockedRegister(std::filesystem::path path, std::array<unsigned char, SealedHeader::Size> header,
                   DatabaseImage sealed, KdfParams kdf, Origin origin, platform::FileIdentity identity);

    std::filesystem::path path_;
    std::array<unsigned char, SealedHeader::Size> header_;
    DatabaseImage sealed_;
    KdfParams kdf_;
    Origin origin_;
    platform::FileIdentity identity_;
};

// The open register: the table in memory, the key that seals it, and the
// file it is saved to. Every change is saved at once; a change that cannot
// be saved is undone in memory too, so memory and file always agree.
//
// Several instances of the program (or the program and a tool) may work on one
// file. Each change is one operation applied to the file as it stands: under
// the register's exclusive lock, a file that another instance saved since this
// one last read or wrote is read again first (same key), so no record that
// instance wrote is lost. Records keep their bookmarks across instances.
class SiteRegister {
public:
    // Makes a new register file holding the empty table. Refuses to replace
    // an existing file. Throws SaveFailed.
    static SiteRegister create(const std::filesystem::path& path, const SecureBytes& password,
                               const KdfParams& kdf = KdfParams::fresh());

    // Waits for the state this machine keeps to be written: it is written
    // from the file last sealed, which goes with the register.
    ~SiteRegister();
    SiteRegister(SiteRegister&&) noexcept = default;
    SiteRegister& operator=(SiteRegister&&) noexcept = default;
    SiteRegister(const SiteRegister&) = delete;
    SiteRegister& operator=(const SiteRegister&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }
    const SiteTable& table() const noexcept { return table_; }
    // Throws RegisterLocked while the register is locked.
    const MasterKey& key() const;

    // Each throws SaveFailed (LockNotTaken among them; nothing written),
    // DatabaseError, or, when
    // another instance has saved meanwhile and its file cannot be taken up,
    // RegisterResealed or RegisterFileError; change and remove throw
    // RecordGone when another instance has deleted the record.
    RecordBookmark add(const SiteRecord& record);
    // Adds many records with one save.
    void addMany(std::span<const SiteRecord> records);
    // The same in two steps, so the long one can run off the caller's
    // thread and be dropped: a copy of the table and the key for the
    // records, then, once it is prepared, its one save. When another instance
    // has saved meanwhile (or the stage was not prepared), commit adds the
    // records the ordinary way. Commit throws as addMany does.
    StagedAddition stage(std::vector<SiteRecord> records) const;
    void commit(StagedAddition staged);
    void change(RecordBookmark bookmark, const SiteRecord& record);
    void remove(RecordBookmark bookmark);

    // Where the stamps of this replica's changes come from: the system's clock
    // and this machine, unless another is given (tests give theirs).
    void useClock(std::shared_ptr<const ChangeClock> clock) { clock_ = std::move(clock); }
    // Keeps this machine's last written state of the register (see
    // OwnState) at every save, and merges it back into the register
    // whenever the file, replaced from outside, no longer holds all of it:
    // before the next change, in that change's save, or at once through
    // takeBackOwnState. None is kept unless this is called.
    void keepOwnState(OwnState state) { ownState_ = std::make_unique<OwnStateKeeper>(std::move(state)); }
    // Returns once the state kept is written: it is written off the
    // caller's thread.
    void settleOwnState()
    {
        if (ownState_)
            ownState_->settle();
    }
    // Merges back, in one save, what this machine wrote that the file on
    // disk lacks (nothing is written when it lacks nothing); whether it
    // brought anything. Throws as the writes do, nothing having changed.
    bool takeBackOwnState();
    // What the merges of this machine's own state brought back since this
    // was last asked, for the user to be told.
    MergeSummary takeOwnStateReport() { return std::exchange(ownStateReport_, MergeSummary{}); }

    // How the register's lock is waited for while another instance holds it:
    // the platform's timed wait unless another is given (the window shows
    // its busy box).
    void useLockWait(std::shared_ptr<platform::LockWait> wait) { lockWait_ = std::move(wait); }

    // Locking wipes the key and the records from memory: nothing of the
    // register is left but its file's name. Unlocking reads the file again
    // with the master password (WrongPassword, and still locked, when it is
    // not the one). Every other operation on a locked register throws
    // RegisterLocked; the table is then empty.
    void lock();
    bool locked() const noexcept { return !key_.has_value(); }
    void unlock(SiteRegister opened);

    // Merges a replica, opened by the caller, into this one (see
    // mergeInto): one save under the register's lock, after what another
    // instance saved is taken up; nothing is written when it brings nothing.
    // Throws as the writes do, nothing having changed.
    MergeSummary merge(const SiteTable& theirs);
    // The same for several registers, one after the other, in one save; what
    // each one did, in their order.
    std::vector<MergeSummary> mergeAll(std::span<const SiteTable* const> theirs);

    // Seals the register under a new master password, with a fresh salt, in
    // one save: the old file stays whole until the new one is complete.
    // `current` must be the master password in use (WrongPassword). The
    // derivations are the caller's, so it can run them where it likes.
    void changeKey(const MasterKey& current, MasterKey replacement);
    // Whether `key` is the key in use.
    bool keyIs(const MasterKey& key) const;

    // Whether another instance has saved the file since this one last read or
    // wrote it (a file that cannot be read says no).
    bool changedOnDisk() const;
    // Holds the register's lock shared: no instance saves meanwhile (a backup
    // reads the file under it). Throws LockNotTaken or RegisterFileError.
    platform::FileLock readLock() const;

    // Reads the file afresh with the key in use. On failure nothing changes.
    // Throws RegisterFileError or WrongPassword.
    void reload();

    // Opens another register file with the key in use, taking its bytes.
    // Throws WrongPassword, leaving them, when it is sealed under another
    // master password.
    SiteRegister openWithKeyInUse(LockedRegister& other) const;

    // Puts `replacement`, already opened and checked as `opened`, in the
    // place of this register's file in one step, and goes on with its key
    // and its content (read once, when it was checked). The file it
    // replaces is kept beside it first, dated (the last three such dated copies
    // are kept); returns that dated copy's name. Throws SaveFailed when it
    // cannot be made or the file cannot be replaced; then nothing has
    // changed.
    std::filesystem::path adopt(const std::filesystem::path& replacement, SiteRegister opened);

private:
    friend class LockedRegister;
    SiteRegister(std::filesystem::path path, MasterKey key, SiteTable table, std::optional<SaveStamp> stamp);
    void save();
    // Writes the register file, then the state kept of it.
    void writeRegisterFile(std::span<const unsigned char> bytes);
    // Keeps `written`, the register file this instance has just put in
    // place, as this machine's own state.
    void keepOwnStateOf(std::span<const unsigned char> written) const noexcept;
    // Whether the state kept may hold what the table lacks: it is not the
    // file the table was read from or written to, nor one found to bring
    // nothing to it already.
    bool ownStateMayHoldMore() const;
    // Merges the state kept into the table, when it brings anything.
    MergeSummary mergeOwnStateIn();
    // Makes one change to the table and saves it; on any failure the table
    // is put back as it was before the change.
    // How often a change is expected to be undone: a merge that brings
    // nothing is undone every time, and a copy of the table undoes it
    // faster than the file last written.
    enum class Undo { Rarely, Often };
    template <typename Change>
    auto changedAndSaved(Change change, Undo undo = Undo::Rarely);
    SiteTable::Writer writer() const;
    void addManyUnderLock(std::span<const SiteRecord> records);
    void takeOver(SiteRegister&& opened);
    // Throws LockNotTaken, or SaveFailed when the lock cannot be made.
    platform::FileLock writeLock() const;
    // The register's lock, waited for as useLockWait says. Throws
    // LockNotTaken or platform::FileIoError.
    platform::FileLock lockFor(platform::FileLock::Mode mode) const;
    // Under the write lock: takes up what another instance saved.
    void catchUp();
    std::filesystem::path lockPath() const;

    std::filesystem::path path_;
    std::optional<MasterKey> key_; // none while locked
    SiteTable table_;
    std::optional<SaveStamp> stamp_; // of the file as last read or written
    std::shared_ptr<const ChangeClock> clock_ = systemChangeClock();
    std::shared_ptr<platform::LockWait> lockWait_;
    // The state kept and the file it was found to bring nothing to, by
    // their save stamps.
    std::optional<std::pair<SaveStamp, SaveStamp>> ownStateChecked_;
    // What the state kept brings back in the change being made, and what it
    // has brought since it was last said.
    MergeSummary broughtBack_;
    MergeSummary ownStateReport_;
    // Before the files it writes from: a register moved onto another lets
    // go of its keeper, which waits for its write, before its files go.
    std::unique_ptr<OwnStateKeeper> ownState_;
    // The file last written, and the table version it holds: while the
    // table is still that version, a failed change is undone from it, with
    // no copy of the table taken beforehand.
    std::vector<unsigned char> sealed_;
    std::optional<SiteTable::Version> sealedVersion_;
    // Used again from one save to the next: the file being written, and the
    // table as it was before a change where the file last written is not it
    // (the first change after an open or after another instance's save).
    std::vector<unsigned char> sealing_;
    DatabaseImage undo_;
};

} // namespace karvel
