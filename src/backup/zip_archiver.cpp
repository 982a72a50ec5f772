// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <unistd.h>
#include <zip.h>

#include "archiver.h"
#include "platform/file_io.h"

namespace karvel::backup {

namespace {

using Bytes = std::vector<unsigned char>;

// zip_discard closes an archive without writing anything, so a handle dropped on an error path
// leaves no output.
struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

std::string zipMessage(zip_error_t* error)
{
    return zip_error_strerror(error);
}

// The size is checked before anything is read, so a file larger than `limit` is refused without
// loading it. Read errors are mapped to ArchiveProblem values.
Bytes readInput(const std::filesystem::path& path, std::uintmax_t limit)
{
    std::error_code code;
    const auto size = std::filesystem::file_size(path, code);
    // not_a_directory means a component of the path is a file, so the file is missing too.
    if (code == std::errc::no_such_file_or_directory || code == std::errc::not_a_directory)
        throw ArchiveError(ArchiveProblem::InputMissing, "no file at " + path.string(), code);
    // The size is trusted only when it could be read. Any other stat error is left for
    // readWholeFile to report.
    if (!code && size > limit)
        throw ArchiveError(ArchiveProblem::TooLarge, path.string() + " is too large");
    try {
        return platform::readWholeFile(path);
    } catch (const platform::NotAPlainFile& error) {
        throw ArchiveError(ArchiveProblem::NotAPlainFile, error.what(), error.code());
    } catch (const platform::FileIoError& error) {
        // The file can vanish between the size check and the read, so a missing file is detected
        // here as well.
        const bool missing = error.code() == std::errc::no_such_file_or_directory;
        throw ArchiveError(missing ? ArchiveProblem::InputMissing : ArchiveProblem::InputUnreadable, error.what(),
                           error.code());
    }
}

// Opens zip bytes for reading, checking the archive's own consistency.
ZipHandle openArchive(const Bytes& bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    // The buffer is not freed by libzip (last argument 0), so `bytes` must outlive the returned
    // handle; readOnlyEntry keeps it alive for that time.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source)
        throw std::bad_alloc();
    // ZIP_CHECKCONS asks libzip to check the archive's directory against its entries as it opens,
    // before any entry is read.
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive) {
        // On failure the archive has not taken the source, so it is freed here.
        zip_source_free(source);
        const std::string message = zipMessage(&error);
        zip_error_fini(&error);
        throw ArchiveError(ArchiveProblem::ArchiveDamaged, "not a readable archive: " + message);
    }
    zip_error_fini(&error);
    return ZipHandle(archive);
}

// The one entry of an archive, read to its end (which checks its CRC), never
// more than the cap whatever the archive claims.
Bytes readOnlyEntry(const Bytes& archiveBytes)
{
    ZipHandle archive = openArchive(archiveBytes);
    // An empty archive and one of two or more entries are both refused as not ours.
    if (zip_get_num_entries(archive.get(), 0) != 1)
        throw ArchiveError(ArchiveProblem::NotOurArchive, "the archive does not hold exactly one file");
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The entry's size must be known, because the cap is checked against it before anything is
    // read.
    if (zip_stat_index(archive.get(), 0, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        throw ArchiveError(ArchiveProblem::ArchiveDamaged, "the archive's entry cannot be read");
    // The claimed size is checked before the reserve below, so a forged header cannot ask for more
    // than 256 MiB at once.
    if (stat.size > ZipArchiver::MaxEntryBytes)
        throw ArchiveError(ArchiveProblem::TooLarge, "the archive's entry claims too many bytes");

    zip_file_t* entry = zip_fopen_index(archive.get(), 0, 0);
    if (!entry)
        throw ArchiveError(ArchiveProblem::ArchiveDamaged,
                           std::string("the archive's entry cannot be opened: ") + zip_strerror(archive.get()));
    Bytes content;
    content.reserve(static_cast<std::size_t>(stat.size));
    // The entry is read in 64 KiB pieces, each appended after the running total is checked.
    unsigned char chunk[64 * 1024];
    for (;;) {
        const zip_int64_t n = zip_fread(entry, chunk, sizeof chunk);
        if (n < 0) {
            const std::string message = zip_file_strerror(entry);
            zip_fclose(entry);
            throw ArchiveError(ArchiveProblem::ArchiveDamaged, "the archive's entry is damaged: " + message);
        }
        if (n == 0)
            break;
        // The running total is checked, not just the claimed size. If the header claims 10 bytes
        // but the data yields 300 MiB, reading stops with TooLarge once the total would pass
        // 268435456 bytes.
        if (content.size() + static_cast<std::size_t>(n) > ZipArchiver::MaxEntryBytes) {
            zip_fclose(entry);
            throw ArchiveError(ArchiveProblem::TooLarge, "the archive's entry holds too many bytes");
        }
        content.insert(content.end(), chunk, chunk + n);
    }
    // zip_fclose reports a CRC mismatch after a full read. A total that differs from the claimed
    // size is also damage.
    if (zip_fclose(entry) != 0 || content.size() != stat.size)
        throw ArchiveError(ArchiveProblem::ArchiveDamaged, "the archive's entry fails its check");
    return content;
}

Bytes packInMemory(const Bytes& content, const std::string& name)
{
    zip_error_t error;
    zip_error_init(&error);
    // The target buffer starts empty and receives the finished archive when zip_close writes it.
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!target)
        throw std::bad_alloc();
    // zip_source_keep adds a reference so the target survives zip_close, which releases the
    // archive's own reference. The unique_ptr drops this function's reference on every return and
    // throw.
    zip_source_keep(target);
    std::unique_ptr<zip_source_t, decltype(&zip_source_free)> keep(target, &zip_source_free);
    // ZIP_TRUNCATE starts from an empty archive whatever the source holds.
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    if (!archive)
        throw ArchiveError(ArchiveProblem::OutputFailed, "cannot make an archive: " + zipMessage(&error));
    ZipHandle open(archive);
    // The data source points into `content` without copying or freeing it, so `content` must live
    // until zip_close has read it.
    zip_source_t* data = zip_source_buffer_create(content.data(), content.size(), 0, &error);
    if (!data)
        throw std::bad_alloc();
    const zip_int64_t index = zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // zip_file_add did not take the source on failure, so it is freed here.
        zip_source_free(data);
        throw ArchiveError(ArchiveProblem::OutputFailed, std::string("cannot add the file: ") + zip_strerror(archive));
    }
    // The register is sealed already: compressing it gains nothing.
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    // If zip_close fails, `open` still owns the archive and discards it during unwinding.
    if (zip_close(archive) != 0)
        throw ArchiveError(ArchiveProblem::OutputFailed,
                           std::string("cannot finish the archive: ") + zip_strerror(archive));
    static_cast<void>(open.release()); // zip_close has freed it

    Bytes bytes;
    if (zip_source_open(target) != 0)
        throw ArchiveError(ArchiveProblem::OutputFailed, "cannot read the archive back");
    // Seeking to the end gives the archive's length; the seek back to the start lets it be read in
    // one call.
    zip_source_seek(target, 0, SEEK_END);
    bytes.resize(static_cast<std::size_t>(zip_source_tell(target)));
    zip_source_seek(target, 0, SEEK_SET);
    const zip_int64_t n = zip_source_read(target, bytes.data(), bytes.size());
    zip_source_close(target);
    // A short read means the archive copy is incomplete, so nothing is returned.
    if (n != static_cast<zip_int64_t>(bytes.size()))
        throw ArchiveError(ArchiveProblem::OutputFailed, "cannot read the archive back");
    zip_error_fini(&error);
    return bytes;
}

// The output is written through platform::writeFileAtomically. `checkBeforeReplace`, when set,
// gets the new file's descriptor before the new file takes the old one's place.
void writeOutput(const std::filesystem::path& path, const Bytes& bytes,
                 const std::function<void(int)>& checkBeforeReplace = {})
{
    try {
        platform::writeFileAtomically(path, bytes, checkBeforeReplace);
    } catch (const platform::NotAPlainFile& error) {
        // Platform errors become ArchiveError so callers see only archive problems; a non-plain
        // file keeps its own problem value.
        throw ArchiveError(ArchiveProblem::NotAPlainFile, error.what(), error.code());
    } catch (const platform::FileIoError& error) {
        throw ArchiveError(ArchiveProblem::OutputFailed, error.what(), error.code());
    }
}

} // namespace

void ZipArchiver::Pack()
{
    // Pack reads at most MaxEntryBytes, 256 MiB, the same cap Unpack enforces, so any archive it
    // makes can be unpacked again.
    const Bytes content = readInput(input_, MaxEntryBytes);
    // The entry is named after the register file's own name. Unpack never uses that name as a
    // path.
    const Bytes archive = packInMemory(content, input_.filename().string());
    // Before it replaces an earlier backup, the new archive is read back from
    // the medium and checked whole: its one entry, to the end, CRC included.
    writeOutput(output_, archive, [&](int fd) {
        Bytes written(archive.size());
        std::size_t done = 0;
        while (done < written.size()) {
            // pread reads from an explicit offset, so the descriptor's current position does not
            // matter. A short read continues where it stopped. An early end or an error fails the
            // check.
            const ssize_t n = ::pread(fd, written.data() + done, written.size() - done, static_cast<off_t>(done));
            if (n <= 0)
                throw platform::FileIoError(std::make_error_code(std::errc::io_error), "cannot read the archive back");
            done += static_cast<std::size_t>(n);
        }
        // The bytes on the medium must equal the archive built in memory. Only then is the entry
        // unpacked from them and compared with the register's bytes.
        bool whole = written == archive;
        try {
            whole = whole && readOnlyEntry(written) == content;
        } catch (const ArchiveError&) {
            // A failed unpack of the written copy counts as a damaged write, not as an archive the
            // user gave.
            whole = false;
        }
        if (!whole)
            throw platform::FileIoError(std::make_error_code(std::errc::io_error), "the archive written is not whole");
    });
}

void ZipArchiver::Unpack()
{
    // A zip of one stored entry is a little larger than the entry; anything
    // far larger is refused before it is read.
    const Bytes archive = readInput(input_, MaxEntryBytes + (std::uintmax_t(1) << 20));
    const Bytes content = readOnlyEntry(archive);
    // No read-back check is needed here: readOnlyEntry has already checked the entry, and the
    // register is opened and checked afterwards.
    writeOutput(output_, content);
}

} // namespace karvel::backup
