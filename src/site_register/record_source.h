// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "bound_fields.h"
#include "site_register.h"

namespace karvel {

// The one cursor over the table `site`. Before it makes another record
// current or begins a new one, it writes what was changed in the bound fields
// into the record it leaves (a pending new record is added then, or dropped
// when nothing was typed in it). Every failure is raised to the caller as a
// RegisterError; when one is raised nothing has moved and nothing typed is
// lost.
class RecordSource {
public:
    // Makes the first record current.
    RecordSource(SiteRegister& siteRegister, BoundFields& fields);
    // Wipes the record it held for the fields.
    ~RecordSource();
    RecordSource(const RecordSource&) = delete;
    RecordSource& operator=(const RecordSource&) = delete;

    void AddNew();
    // While a new record is pending, drops it and deletes nothing.
    void Delete();
    void MoveFirst();
    void MovePrevious();
    void MoveNext();
    void MoveLast();
    RecordBookmark LastModified() const;
    RecordBookmark Bookmark() const;
    void setBookmark(RecordBookmark bookmark);
    // Writes what was changed in the bound fields (a pending new record is
    // added) without moving; for the window closing.
    void writePending();
    // Save: writes `typed`, what the fields hold, into the current record
    // where it differs from what they were given (a pending new record is
    // added, after the last), then shows the record last written, as the
    // register now holds it; with nothing ever written, the last record.
    // Throws as the write-back does, NoCurrentRecord when there is no
    // record at all; then nothing has moved.
    void save(const SiteRecord& typed);
    // Reads the register file afresh; unsaved changes in the fields are
    // dropped, the first record becomes current.
    void Refresh();

    // Takes up what another instance of the program saved: reads the file again,
    // keeps the current record by its bookmark where it still exists (shown
    // as the file now has it, unless the user is typing in it), and leaves
    // any typed values as they are, for the next write-back. False when the
    // file is as this instance last read or wrote it. Throws RegisterFileError
    // or WrongPassword, with nothing changed.
    bool followDisk();
    // Merges back what this machine wrote that the register file lacks
    // (see SiteRegister::takeBackOwnState), shown as followDisk shows
    // another instance's save. Throws as the writes do, nothing having
    // changed.
    void takeBackOwnState();
    // What this machine's own state brought back since this was last
    // asked.
    MergeSummary takeOwnStateReport() { return register_.takeOwnStateReport(); }
    // Merges another register into this one (see SiteRegister::merge), as
    // followDisk takes up another instance's save: the current record is kept
    // where it still exists, shown as the merge left it unless the user is
    // typing in it; typed values are left for the next write-back. Throws as
    // the writes do, nothing having changed.
    MergeSummary merge(const SiteTable& theirs);
    // What that merge would do now, without doing it.
    MergeSummary previewMerge(const SiteTable& theirs) const;
    // The register's lock, shared: no instance saves while it is held.
    platform::FileLock readLock() const;

    // Adds imported records in one save, in two steps so that the long one
    // can run off the window's thread and be dropped: what was typed is
    // written, then the records are staged; commitImport saves them and
    // shows them in the list. Both throw as the register's writes do.
    StagedAddition stageImport(std::vector<SiteRecord> records);
    void commitImport(StagedAddition staged);

    // The register file the records are read from and written to.
    const std::filesystem::path& registerPath() const noexcept { return register_.path(); }
    // Opens another register file with the key in use; throws WrongPassword
    // when another master password seals it.
    SiteRegister openWithKeyInUse(LockedRegister& other) const;
    // A restored register takes the place of the one in use (file, key and
    // records), then shows its first record as Refresh does. Throws
    // SaveFailed, with nothing changed, when the file cannot be replaced.
    // Returns where the register it replaced is kept.
    std::filesystem::path adopt(const std::filesystem::path& replacement, SiteRegister opened);

    std::size_t recordCount() const noexcept { return register_.table().count(); }
    // Position of the current record in the order of the table; none while a
    // new record is pending, after a delete, or in an empty table.
    std::optional<std::size_t> currentPosition() const;
    bool hasPendingNew() const noexcept { return pendingNew_; }
    const SiteTable& table() const noexcept { return register_.table(); }

    void addObserver(RecordSourceObserver* observer);
    void removeObserver(RecordSourceObserver* observer);

private:
    // Writes what the fields hold, as save does, without moving.
    void writeBack();
    void write(const SiteRecord& typed);
    void startOver();
    // After the table was changed under the cursor: the current record
    // (where it stood at `before`) shown as the table now has it, unless
    // the user is `editing` it; gone, the one that took its place.
    void showTakenUp(std::optional<std::size_t> before, bool editing);
    std::size_t requireRecords() const;
    void showAt(std::size_t position);
    void showNothing();
    void display(const SiteRecord& record);
    void notifyCurrent();
    void notifyRecords();

    SiteRegister& register_;
    BoundFields& fields_;
    std::optional<RecordBookmark> current_;
    // After a delete: where the deleted record stood, so MoveNext goes on
    // from there.
    std::optional<std::size_t> deletedAt_;
    bool pendingNew_ = false;
    SiteRecord shown_;
    std::optional<RecordBookmark> lastModified_;
    std::vector<RecordSourceObserver*> observers_;
};

} // namespace karvel
