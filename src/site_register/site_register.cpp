// SPDX-License-Identifier: GPL-3.0-or-later
#include "site_register.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <type_traits>

#include <sodium.h>

#include "platform/file_io.h"
#include "platform/file_lock.h"
#include "register_error.h"
#include "sealed_register.h"

namespace karvel {

namespace {

// A register file as read: its header, and its sealed part straight in
// memory SQLite can take over, so that, decrypted where it lies, it becomes
// the database.
struct RegisterFile {
    std::array<unsigned char, SealedHeader::Size> header{};
    DatabaseImage sealed;
    std::uint64_t size = 0;
    platform::FileIdentity identity;
};

// A file named like a register may be anything (a conflict file a stranger
// dropped in a synchronised folder, a sparse file of gigabytes): its header
// and its size are checked before the rest is read into memory.
RegisterFile readRegisterFile(const std::filesystem::path& path)
{
    try {
        RegisterFile file;
        file.size = platform::readWholeFileInto(
            path, file.header,
            [&file, &path](std::size_t rest) {
                if (rest > 0) {
                    readSealedHeader(file.header, SealedHeader::Size + rest, path);
                    if (SealedHeader::Size + rest > MaxRegisterFileBytes)
                        throw RegisterFileError(FileProblem::TooLarge, path);
                }
                file.sealed = DatabaseImage(rest);
                return file.sealed.data();
            },
            &file.identity);
        file.sealed.truncate(file.size > SealedHeader::Size ? file.size - SealedHeader::Size : 0);
        return file;
    } catch (const platform::NotAPlainFile& error) {
        throw RegisterFileError(FileProblem::NotAPlainFile, path, error.what());
    } catch (const platform::FileIoError& error) {
        const bool missing
            = error.code() == std::errc::no_such_file_or_directory || error.code() == std::errc::not_a_directory;
        throw RegisterFileError(missing ? FileProblem::Missing : FileProblem::Unreadable, path, error.what());
    }
}

// The header of a file read whole, checked as far as it can be without the
// key (a file shorter than a header is refused here, as such).
SealedHeader checkedHeader(const RegisterFile& file, const std::filesystem::path& path)
{
    return readSealedHeader(std::span(file.header).first(std::min<std::uint64_t>(file.size, SealedHeader::Size)),
                            file.size, path);
}

SiteTable tableFrom(DatabaseImage image, const std::filesystem::path& path,
                    SiteTable::Checks checks = SiteTable::Checks::Schema)
{
    try {
        return SiteTable::fromImage(std::move(image), checks);
    } catch (const RegisterFileError& error) {
        throw RegisterFileError(error.problem(), path, error.what());
    }
}

// The database of a file read whole, decrypted where it lies with the key
// in use. Throws WrongPassword when another key sealed it.
SiteTable openedWith(RegisterFile& file, const MasterKey& key, const std::filesystem::path& path)
{
    checkedHeader(file, path);
    unsealInPlace(file.header, file.sealed, key, path);
    return tableFrom(std::move(file.sealed), path);
}

} // namespace

LockedRegister::LockedRegister(std::filesystem::path path, std::array<unsigned char, SealedHeader::Size> header,
                               DatabaseImage sealed, KdfParams kdf, Origin origin, platform::FileIdentity identity)
    : path_(std::move(path))
    , header_(header)
    , sealed_(std::move(sealed))
    , kdf_(kdf)
    , origin_(origin)
    , identity_(identity)
{
}

LockedRegister::LockedRegister(const LockedRegister& other)
    : path_(other.path_)
    , header_(other.header_)
    , sealed_(other.sealed_.copy())
    , kdf_(other.kdf_)
    , origin_(other.origin_)
    , identity_(other.identity_)
{
}

LockedRegister LockedRegister::read(const std::filesystem::path& path, Origin origin)
{
    RegisterFile file = readRegisterFile(path);
    const SealedHeader header = checkedHeader(file, path);
    return LockedRegister(path, file.header, std::move(file.sealed), header.kdf, origin, file.identity);
}

SiteRegister LockedRegister::unlock(const SecureBytes& password) const&
{
    return unlock(MasterKey::derive(password, kdf_));
}

SiteRegister LockedRegister::unlock(const SecureBytes& password) &&
{
    return std::move(*this).unlock(MasterKey::derive(password, kdf_));
}

SiteRegister LockedRegister::unlock(MasterKey key) const&
{
    return LockedRegister(*this).unlock(std::move(key));
}

SiteRegister LockedRegister::unlock(MasterKey key) &&
{
    unsealInPlace(header_, sealed_, key, path_); // a wrong key leaves the bytes for another try
    SiteTable table = tableFrom(std::move(sealed_), path_,
                                origin_ == Origin::Outside ? SiteTable::Checks::Full : SiteTable::Checks::Schema);
    return SiteRegister(path_, std::move(key), std::move(table), saveStampOf(header_));
}

SiteRegister::~SiteRegister()
{
    settleOwnState();
}

SiteRegister::SiteRegister(std::filesystem::path path, MasterKey key, SiteTable table, std::optional<SaveStamp> stamp)
    : path_(std::move(path))
    , key_(std::move(key))
    , table_(std::move(table))
    , stamp_(stamp)
{
}

SiteRegister SiteRegister::create(const std::filesystem::path& path, const SecureBytes& password, const KdfParams& kdf)
{
    std::error_code code;
    if (std::filesystem::exists(path, code) || code)
        throw SaveFailed(path, "a file is already there");
    try {
        if (path.has_parent_path())
            platform::createPrivateFolders(path.parent_path());
    } catch (const platform::FileIoError& error) {
        throw SaveFailed(path, error.what());
    }
    SiteRegister created(path, MasterKey::derive(password, kdf), SiteTable::createEmpty(), std::nullopt);
    const platform::FileLock lock = created.writeLock();
    created.save();
    return created;
}

void SiteRegister::save()
{
    sealRegisterInto(table_.image(), key(), sealing_);
    writeRegisterFile(sealing_);
    std::swap(sealed_, sealing_);
    sealedVersion_ = table_.version();
    stamp_ = saveStampOf(sealed_);
}

// Only once the register file has taken its name: the state kept never
// holds a change the register refused.
void SiteRegister::writeRegisterFile(std::span<const unsigned char> bytes)
{
    try {
        platform::writeFileAtomically(path_, bytes);
    } catch (const platform::FileIoError& error) {
        throw SaveFailed(path_, error.what());
    }
    keepOwnStateOf(bytes);
}

void SiteRegister::keepOwnStateOf(std::span<const unsigned char> written) const noexcept
{
    if (!ownState_)
        return;
    try {
        ownState_->keep(written);
    } catch (const platform::FileIoError&) {
        // The register is written: refusing its save now would undo in
        // memory what the file holds. The state kept before stays; older
        // than the register, which took it up before this change, it
        // brings nothing when merged back, and the next save puts it right.
    }
}

bool SiteRegister::ownStateMayHoldMore() const
{
    if (!ownState_ || !stamp_ || ownState_->handed() == stamp_)
        return false; // the table is the file this instance last handed it
    const std::optional<SaveStamp> kept = ownState_->state().stamp();
    return kept && *kept != *stamp_ && ownStateChecked_ != std::pair(*kept, *stamp_);
}

MergeSummary SiteRegister::mergeOwnStateIn()
{
    if (!ownStateMayHoldMore())
        return {};
    const OwnState& state = ownState_->state();
    std::optional<platform::FileLock> reading;
    try {
        // Another instance of this machine may be writing it.
        reading.emplace(state.lock(platform::FileLock::Mode::Shared));
    } catch (const platform::FileIoError& error) {
        throw SaveFailed(state.file(), error.what());
    }
    if (!ownStateMayHoldMore())
        return {};
    const std::pair checked(*state.stamp(), *stamp_);
    std::optional<SiteTable> kept;
    try {
        RegisterFile file = readRegisterFile(state.file());
        kept.emplace(openedWith(file, key(), state.file()));
    } catch (const WrongPassword&) {
        // Sealed under a master password since changed on another machine:
        // this key cannot open it. The next save replaces it.
        ownStateChecked_ = checked;
        return {};
    } catch (const RegisterFileError&) {
        // Damaged, or gone meanwhile: there is nothing to take back from it.
        ownStateChecked_ = checked;
        return {};
    }
    // Run inside a change, whose undo covers it: merged at once rather than
    // compared first, which would read both tables twice.
    const MergeSummary brought = mergeInto(table_, *kept, writer());
    if (!brought.anything)
        ownStateChecked_ = checked;
    return brought;
}

std::filesystem::path SiteRegister::lockPath() const
{
    return path_.string() + ".lock";
}

platform::FileLock SiteRegister::lockFor(platform::FileLock::Mode mode) const
{
    platform::LockWait& wait = lockWait_ ? *lockWait_ : platform::timedLockWait();
    try {
        return platform::FileLock(lockPath(), mode, wait);
    } catch (const platform::ForeignLockFile& error) {
        throw LockNotTaken(path_, error.lockFile(), LockNotTaken::Why::ForeignOwner, error.ownerName());
    } catch (const platform::LockNotGranted& error) {
        throw LockNotTaken(path_, error.lockFile(),
                           error.cancelled() ? LockNotTaken::Why::Cancelled : LockNotTaken::Why::HeldTooLong);
    }
}

platform::FileLock SiteRegister::writeLock() const
{
    try {
        return lockFor(platform::FileLock::Mode::Exclusive);
    } catch (const platform::FileIoError& error) {
        throw SaveFailed(path_, error.what()); // a folder the lock cannot be made in takes no save either
    }
}

platform::FileLock SiteRegister::readLock() const
{
    try {
        return lockFor(platform::FileLock::Mode::Shared);
    } catch (const platform::FileIoError& error) {
        throw RegisterFileError(FileProblem::Unreadable, path_, error.what());
    }
}

bool SiteRegister::changedOnDisk() const
{
    try {
        const std::optional<SaveStamp> onDisk = saveStampOf(platform::readFileStart(path_, SealedHeader::Size));
        return onDisk && onDisk != stamp_;
    } catch (const platform::FileIoError&) {
        return false; // nothing to take up: the next save writes the file whole
    }
}

void SiteRegister::catchUp()
{
    if (locked())
        throw RegisterLocked();
    if (!changedOnDisk())
        return;
    RegisterFile file = readRegisterFile(path_);
    try {
        table_ = openedWith(file, key(), path_);
    } catch (const WrongPassword&) {
        throw RegisterResealed(path_);
    }
    stamp_ = saveStampOf(file.header);
}

template <typename Change>
auto SiteRegister::changedAndSaved(Change change, Undo undo)
{
    // The table as it was: the file last written, when it is still what the
    // table holds; else a copy, in memory used again from one change to the
    // next (a fresh copy of a 23 MB register had the system map it in and
    // wipe it at every save).
    const bool sealedHoldsTable = undo == Undo::Rarely && sealedVersion_ && *sealedVersion_ == table_.version();
    if (!sealedHoldsTable) {
        const std::span<const unsigned char> image = table_.image();
        if (undo_.capacity() < image.size())
            undo_ = DatabaseImage(image.size());
        undo_.truncate(image.size());
        std::copy(image.begin(), image.end(), undo_.data());
    }
    // What this machine wrote and the file lacks comes back in the same
    // save as the change, undone with it if that save fails.
    const auto said = [this] { ownStateReport_ += std::exchange(broughtBack_, MergeSummary{}); };
    try {
        broughtBack_ = mergeOwnStateIn();
        if constexpr (std::is_void_v<decltype(change())>) {
            change();
            save();
            said();
        } else {
            auto result = change();
            save();
            said();
            return result;
        }
    } catch (...) {
        broughtBack_ = MergeSummary{};
        if (sealedHoldsTable) {
            table_ = SiteTable::fromImage(unsealRegister(sealed_, key(), path_), SiteTable::Checks::Schema);
            sealedVersion_ = table_.version();
        } else {
            table_ = SiteTable::fromImage(std::move(undo_), SiteTable::Checks::Schema);
        }
        throw;
    }
}

SiteTable::Writer SiteRegister::writer() const
{
    return {nextStamp(*clock_, table_.clock()), clock_->machineName()};
}

RecordBookmark SiteRegister::add(const SiteRecord& record)
{
    const platform::FileLock lock = writeLock();
    catchUp();
    return changedAndSaved([&] { return table_.insert(record, writer()); });
}

void SiteRegister::addMany(std::span<const SiteRecord> records)
{
    const platform::FileLock lock = writeLock();
    addManyUnderLock(records);
}

void SiteRegister::addManyUnderLock(std::span<const SiteRecord> records)
{
    catchUp();
    changedAndSaved([&] { table_.insertMany(records, writer()); });
}

MergeSummary SiteRegister::merge(const SiteTable& theirs)
{
    const SiteTable* const one[] = {&theirs};
    return mergeAll(one).front();
}

std::vector<MergeSummary> SiteRegister::mergeAll(std::span<const SiteTable* const> theirs)
{
    // Nothing to write: the table is put back as it was (the history a
    // table without one was given for the merge included) and not saved.
    struct NothingToMerge {};
    const platform::FileLock lock = writeLock();
    catchUp();
    std::vector<MergeSummary> summaries;
    try {
        changedAndSaved(
            [&] {
                for (const SiteTable* other : theirs)
                    summaries.push_back(mergeInto(table_, *other, writer()));
                if (std::ranges::none_of(summaries, &MergeSummary::anything) && !broughtBack_.anything)
                    throw NothingToMerge();
            },
            Undo::Often);
    } catch (const NothingToMerge&) {
    }
    return summaries;
}

StagedAddition SiteRegister::stage(std::vector<SiteRecord> records) const
{
    const std::span<const unsigned char> image = table_.image();
    DatabaseImage copy(image.size());
    std::copy(image.begin(), image.end(), copy.data());
    return StagedAddition(path_, key().copy(), std::move(copy), stamp_, std::move(records), writer());
}

void SiteRegister::commit(StagedAddition staged)
{
    const platform::FileLock lock = writeLock();
    if (locked())
        throw RegisterLocked();
    if (!staged.file_ || staged.basis_ != stamp_ || changedOnDisk() || ownStateMayHoldMore()) {
        // The file has moved on since the table was copied, or this
        // machine's own state has more to bring back.
        addManyUnderLock(staged.records_);
        return;
    }
    try {
        staged.file_->putInPlace();
    } catch (const platform::FileIoError& error) {
        throw SaveFailed(path_, error.what());
    }
    table_ = std::move(*staged.table_);
    stamp_ = staged.stamp_;
    settleOwnState(); // before the file it may still be writing from goes
    sealed_ = std::move(staged.written_);
    sealedVersion_ = table_.version();
    keepOwnStateOf(sealed_);
}

void SiteRegister::change(RecordBookmark bookmark, const SiteRecord& record)
{
    const platform::FileLock lock = writeLock();
    catchUp();
    if (!table_.positionOf(bookmark))
        throw RecordGone();
    changedAndSaved([&] { table_.update(bookmark, record, writer()); });
}

void SiteRegister::remove(RecordBookmark bookmark)
{
    const platform::FileLock lock = writeLock();
    catchUp();
    if (!table_.positionOf(bookmark))
        throw RecordGone();
    changedAndSaved([&] { table_.remove(bookmark, writer()); });
}

void SiteRegister::reload()
{
    RegisterFile file = readRegisterFile(path_);
    table_ = openedWith(file, key(), path_);
    stamp_ = saveStampOf(file.header);
}

SiteRegister SiteRegister::openWithKeyInUse(LockedRegister& other) const
{
    return std::move(other).unlock(key().copy());
}

std::filesystem::path SiteRegister::adopt(const std::filesystem::path& replacement, SiteRegister opened)
{
    const platform::FileLock lock = writeLock();
    // A restore is meant to go back: what this machine wrote since must not
    // be merged back into it. The state kept goes first, and starts afresh
    // from the file restored.
    if (ownState_) {
        ownState_->settle();
        ownState_->state().forget();
    }
    std::filesystem::path kept;
    try {
        // What was typed since the backup is not lost for good.
        kept = platform::keepDatedCopy(path_, "avant-restitution", 3, std::chrono::system_clock::now());
        platform::replaceFile(replacement, path_);
    } catch (const platform::FileIoError& error) {
        throw SaveFailed(path_, error.what());
    }
    takeOver(std::move(opened));
    if (ownState_) {
        try {
            const std::vector<unsigned char> restored = platform::readWholeFile(path_);
            keepOwnStateOf(restored);
            ownState_->settle(); // before the bytes read go
        } catch (const platform::FileIoError&) {
            // None is kept then until the next save: nothing is merged back.
        }
    }
    return kept;
}

// Goes on with another register object's key, records and stamp (of the
// same file, or of the file that has just replaced it).
void SiteRegister::takeOver(SiteRegister&& opened)
{
    key_.emplace(std::move(*opened.key_));
    table_ = std::move(opened.table_);
    stamp_ = opened.stamp_;
    sealedVersion_.reset(); // the file last written was sealed under the key before
}

const MasterKey& SiteRegister::key() const
{
    if (!key_)
        throw RegisterLocked();
    return *key_;
}

void SiteRegister::lock()
{
    settleOwnState(); // it writes from the file last sealed, wiped here
    key_.reset();
    table_ = SiteTable::createEmpty();
    undo_ = DatabaseImage(); // wiped as it goes
    std::vector<unsigned char>().swap(sealed_);
    std::vector<unsigned char>().swap(sealing_);
    sealedVersion_.reset();
    stamp_.reset();
    ownStateReport_ = MergeSummary{};
}

void SiteRegister::unlock(SiteRegister opened)
{
    takeOver(std::move(opened));
}

bool SiteRegister::keyIs(const MasterKey& candidate) const
{
    return key_ && candidate.params() == key_->params()
           && sodium_memcmp(candidate.sealingKey(), key_->sealingKey(), MasterKey::KeyBytes) == 0;
}

void SiteRegister::changeKey(const MasterKey& current, MasterKey replacement)
{
    if (!keyIs(current))
        throw WrongPassword();
    const platform::FileLock lock = writeLock();
    catchUp();
    std::optional<MasterKey> old = std::move(key_);
    key_.emplace(std::move(replacement));
    try {
        save();
    } catch (const RegisterError&) {
        key_ = std::move(old);
        throw;
    }
}

bool SiteRegister::takeBackOwnState()
{
    if (!ownState_)
        return false;
    const platform::FileLock lock = writeLock();
    catchUp();
    if (!ownStateMayHoldMore())
        return false;
    struct NothingBroughtBack {};
    try {
        changedAndSaved(
            [this] {
                if (!broughtBack_.anything)
                    throw NothingBroughtBack();
            },
            Undo::Often);
    } catch (const NothingBroughtBack&) {
        return false;
    }
    return true;
}

} // namespace karvel
