// SPDX-License-Identifier: GPL-3.0-or-later
#include "site_register.h"

#include <cerrno>

#include "platform/file_io.h"
#include "register_error.h"
#include "sealed_register.h"

namespace karvel {

namespace {

std::vector<unsigned char> readRegisterFile(const std::filesystem::path& path)
{
    try {
        return platform::readWholeFile(path);
    } catch (const platform::NotAPlainFile& error) {
        throw RegisterFileError(FileProblem::NotAPlainFile, path, error.what());
    } catch (const platform::FileIoError& error) {
        const bool missing
            = error.code() == std::errc::no_such_file_or_directory || error.code() == std::errc::not_a_directory;
        throw RegisterFileError(missing ? FileProblem::Missing : FileProblem::Unreadable, path, error.what());
    }
}

SiteTable tableFrom(DatabaseImage image, const std::filesystem::path& path)
{
    try {
        return SiteTable::fromImage(std::move(image));
    } catch (const RegisterFileError& error) {
        throw RegisterFileError(error.problem(), path, error.what());
    }
}

} // namespace

LockedRegister::LockedRegister(std::filesystem::path path, std::vector<unsigned char> bytes, KdfParams kdf)
    : path_(std::move(path))
    , bytes_(std::move(bytes))
    , kdf_(kdf)
{
}

LockedRegister LockedRegister::read(const std::filesystem::path& path)
{
    auto bytes = readRegisterFile(path);
    const SealedHeader header = readSealedHeader(bytes, path);
    return LockedRegister(path, std::move(bytes), header.kdf);
}

SiteRegister LockedRegister::unlock(const SecureBytes& password) const
{
    return unlock(MasterKey::derive(password, kdf_));
}

SiteRegister LockedRegister::unlock(MasterKey key) const
{
    SiteTable table = tableFrom(unsealRegister(bytes_, key, path_), path_);
    return SiteRegister(path_, std::move(key), std::move(table), saveStampOf(bytes_));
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
    const std::vector<unsigned char> sealed = sealRegister(table_.image(), key_);
    try {
        platform::writeFileAtomically(path_, sealed);
    } catch (const platform::FileIoError& error) {
        throw SaveFailed(path_, error.what());
    }
    stamp_ = saveStampOf(sealed);
}

std::filesystem::path SiteRegister::lockPath() const
{
    return path_.string() + ".lock";
}

platform::FileLock SiteRegister::writeLock() const
{
    try {
        return platform::FileLock(lockPath(), platform::FileLock::Mode::Exclusive);
    } catch (const platform::FileIoError& error) {
        throw SaveFailed(path_, error.what()); // a folder the lock cannot be made in takes no save either
    }
}

platform::FileLock SiteRegister::readLock() const
{
    try {
        return platform::FileLock(lockPath(), platform::FileLock::Mode::Shared);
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
    if (!changedOnDisk())
        return;
    const auto bytes = readRegisterFile(path_);
    try {
        table_ = tableFrom(unsealRegister(bytes, key_, path_), path_);
    } catch (const WrongPassword&) {
        throw RegisterResealed(path_);
    }
    stamp_ = saveStampOf(bytes);
}

RecordBookmark SiteRegister::add(const SiteRecord& record)
{
    const platform::FileLock lock = writeLock();
    catchUp();
    const RecordBookmark bookmark = table_.insert(record);
    try {
        save();
    } catch (const RegisterError&) {
        table_.remove(bookmark);
        throw;
    }
    return bookmark;
}

void SiteRegister::addMany(std::span<const SiteRecord> records)
{
    const platform::FileLock lock = writeLock();
    catchUp();
    const std::vector<RecordBookmark> added = table_.insertMany(records);
    try {
        save();
    } catch (const RegisterError&) {
        table_.removeMany(added);
        throw;
    }
}

void SiteRegister::change(RecordBookmark bookmark, const SiteRecord& record)
{
    const platform::FileLock lock = writeLock();
    catchUp();
    if (!table_.positionOf(bookmark))
        throw RecordGone();
    const SiteRecord before = table_.read(bookmark);
    table_.update(bookmark, record);
    try {
        save();
    } catch (const RegisterError&) {
        table_.update(bookmark, before);
        throw;
    }
}

void SiteRegister::remove(RecordBookmark bookmark)
{
    const platform::FileLock lock = writeLock();
    catchUp();
    if (!table_.positionOf(bookmark))
        throw RecordGone();
    const SiteRecord before = table_.read(bookmark);
    table_.remove(bookmark);
    try {
        save();
    } catch (const RegisterError&) {
        table_.insertAs(bookmark, before);
        throw;
    }
}

void SiteRegister::reload()
{
    const auto bytes = readRegisterFile(path_);
    table_ = tableFrom(unsealRegister(bytes, key_, path_), path_);
    stamp_ = saveStampOf(bytes);
}

SiteRegister SiteRegister::openWithKeyInUse(const LockedRegister& other) const
{
    return other.unlock(key_.copy());
}

void SiteRegister::adopt(const std::filesystem::path& replacement, SiteRegister opened)
{
    const platform::FileLock lock = writeLock();
    try {
        platform::replaceFile(replacement, path_);
    } catch (const platform::FileIoError& error) {
        throw SaveFailed(path_, error.what());
    }
    key_ = std::move(opened.key_);
    table_ = std::move(opened.table_);
    stamp_ = opened.stamp_;
}

} // namespace karvel
