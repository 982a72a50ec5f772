// SPDX-License-Identifier: GPL-3.0-or-later
#include "record_source.h"

#include <algorithm>

#include "register_error.h"

namespace karvel {

// The fields are filled at once, so `shown_` and the fields agree before the first write-back. An
// empty register gives empty fields and no current record.
RecordSource::RecordSource(SiteRegister& siteRegister, BoundFields& fields)
    : register_(siteRegister)
    , fields_(fields)
{
    if (recordCount() > 0)
        showAt(0);
    else
        showNothing();
}

RecordSource::~RecordSource()
{
    // `shown_` holds a copy of the record last shown or written, so it is wiped when the source
    // goes.
    wipe(shown_);
}

void RecordSource::writeBack()
{
    write(fields_.typed());
}

// Writes only what differs from `shown_`. A pending new record is added, and an existing current
// record is changed. With no current record, or nothing changed, nothing is written.
void RecordSource::write(const SiteRecord& typed)
{
    if (pendingNew_) {
        // AddNew showed an empty SiteRecord, so a new record left empty is never added. It is
        // still dropped, because `pendingNew_` is cleared below either way.
        if (typed != shown_) {
            const RecordBookmark added = register_.add(typed);
            lastModified_ = added;
            current_ = added;
            deletedAt_.reset();
            // From now on, what was typed counts as written, so the next write-back sees no
            // change.
            overwrite(shown_, typed);
            notifyRecords();
        }
        pendingNew_ = false;
    } else if (current_ && typed != shown_) {
        try {
            register_.change(*current_, typed);
        } catch (const RecordGone&) {
            // Deleted by another instance meanwhile: what was typed stays in the
            // fields, now a new record that the next write adds.
            current_.reset();
            deletedAt_.reset();
            // The record written last may have gone along with the current one.
            if (lastModified_ && !register_.table().positionOf(*lastModified_))
                lastModified_.reset();
            pendingNew_ = true;
            wipe(shown_);
            notifyRecords();
            notifyCurrent();
            // The state is settled before the rethrow, so the caller sees RecordGone while the
            // source stays usable.
            throw;
        }
        lastModified_ = *current_;
        overwrite(shown_, typed);
        notifyRecords();
    }
}

// Callers take `count - 1` from this, which cannot underflow because an empty register throws.
std::size_t RecordSource::requireRecords() const
{
    const std::size_t count = recordCount();
    if (count == 0)
        throw NoCurrentRecord();
    return count;
}

void RecordSource::AddNew()
{
    // Edits to the shown record are written first. `current_` is kept, so cancelling the new
    // record through Delete returns to it.
    writeBack();
    pendingNew_ = true;
    display(SiteRecord{});
}

void RecordSource::Delete()
{
    // Deleting a new record that was never written only cancels it and shows the record that was
    // current before.
    if (pendingNew_) {
        pendingNew_ = false;
        if (current_)
            showAt(*register_.table().positionOf(*current_));
        else
            showNothing();
        return;
    }
    if (!current_)
        throw NoCurrentRecord();
    // The position is taken before the removal, because positionOf no longer finds the record
    // afterwards.
    const std::size_t position = *register_.table().positionOf(*current_);
    try {
        register_.remove(*current_);
    } catch (const RecordGone&) {
        // Another instance deleted it first: it is gone all the same.
    }
    showNothing();
    // Moves start from the gap. With 5 records and position 3 deleted, 4 remain: MoveNext shows
    // min(3, 3) = 3, the record that followed, and MovePrevious shows 2.
    deletedAt_ = position;
    notifyRecords();
}

void RecordSource::MoveFirst()
{
    writeBack();
    requireRecords();
    showAt(0);
}

void RecordSource::MovePrevious()
{
    writeBack();
    requireRecords();
    std::size_t position = 0;
    // Both branches stop at 0. With no current record and no deleted position, the move lands on
    // the first record.
    if (deletedAt_)
        position = *deletedAt_ == 0 ? 0 : *deletedAt_ - 1;
    else if (const auto at = currentPosition())
        position = *at == 0 ? 0 : *at - 1;
    showAt(position);
}

void RecordSource::MoveNext()
{
    writeBack();
    const std::size_t last = requireRecords() - 1;
    std::size_t position = 0;
    // Clamped to the last record: with 5 records and the current one at 4, min(5, 4) keeps it at
    // 4.
    if (deletedAt_)
        position = std::min(*deletedAt_, last);
    else if (current_)
        position = std::min(*register_.table().positionOf(*current_) + 1, last);
    showAt(position);
}

void RecordSource::MoveLast()
{
    writeBack();
    showAt(requireRecords() - 1);
}

RecordBookmark RecordSource::LastModified() const
{
    if (!lastModified_)
        throw NothingModified();
    return *lastModified_;
}

RecordBookmark RecordSource::Bookmark() const
{
    // A new record has no bookmark until the write-back adds it.
    if (pendingNew_ || !current_)
        throw NoCurrentRecord();
    return *current_;
}

void RecordSource::setBookmark(RecordBookmark bookmark)
{
    // The bookmark is checked before the write-back, so a bookmark that is not found leaves the
    // typed values unwritten and the current record unchanged.
    if (!register_.table().positionOf(bookmark))
        throw BookmarkNotFound();
    writeBack();
    showAt(*register_.table().positionOf(bookmark));
}

void RecordSource::save(const SiteRecord& typed)
{
    write(typed);
    const std::size_t last = requireRecords() - 1;
    // A record written earlier may have been deleted by another instance since.
    const std::optional<std::size_t> written
        = lastModified_ ? register_.table().positionOf(*lastModified_) : std::nullopt;
    // If nothing has been written yet, or the written record has gone, the last record is shown.
    showAt(written.value_or(last));
}

void RecordSource::writePending()
{
    writeBack();
}

void RecordSource::Refresh()
{
    register_.reload();
    // Unsaved values are dropped, not written.
    startOver();
}

bool RecordSource::followDisk()
{
    if (!register_.changedOnDisk())
        return false;
    const std::optional<std::size_t> before = currentPosition();
    register_.reload();
    // The register is still reloaded while the user is editing; only the fields are left alone.
    showTakenUp(before, pendingNew_ || fields_.typed() != shown_);
    return true;
}

void RecordSource::takeBackOwnState()
{
    const std::optional<std::size_t> before = currentPosition();
    if (register_.takeBackOwnState())
        showTakenUp(before, pendingNew_ || fields_.typed() != shown_);
}

MergeSummary RecordSource::merge(const SiteTable& theirs)
{
    const std::optional<std::size_t> before = currentPosition();
    const bool wasEmpty = recordCount() == 0;
    // The state is taken before the merge: emptiness and position both depend on the table that
    // the merge changes.
    const bool editing = pendingNew_ || fields_.typed() != shown_;
    MergeSummary done = register_.merge(theirs);
    if (!done.anything)
        return done;
    if (wasEmpty && !editing && recordCount() > 0) {
        showAt(0); // as when a register opens
        notifyRecords();
    } else {
        showTakenUp(before, editing);
    }
    return done;
}

MergeSummary RecordSource::previewMerge(const SiteTable& theirs) const
{
    return karvel::previewMerge(register_.table(), theirs);
}

void RecordSource::showTakenUp(std::optional<std::size_t> before, bool editing)
{
    const SiteTable& table = register_.table();
    // A record deleted by the other side can no longer be reported as the last one modified.
    if (lastModified_ && !table.positionOf(*lastModified_))
        lastModified_.reset();
    if (current_ && table.positionOf(*current_)) {
        if (!editing)
            display(table.read(*current_)); // as the other instance left it
    } else if (current_ && !editing) {
        // Deleted elsewhere: the record that took its place, as after a delete.
        if (table.count() > 0)
            showAt(std::min(before.value_or(0), table.count() - 1));
        else
            showNothing();
    }
    // Typed values stay untouched; the next write-back writes them.
    notifyRecords();
    notifyCurrent();
}

StagedAddition RecordSource::stageImport(std::vector<SiteRecord> records)
{
    // Pending edits reach the register before the import is staged beside them.
    writeBack();
    return register_.stage(std::move(records));
}

void RecordSource::commitImport(StagedAddition staged)
{
    register_.commit(std::move(staged));
    notifyRecords();
    notifyCurrent();
}

platform::FileLock RecordSource::readLock() const
{
    return register_.readLock();
}

SiteRegister RecordSource::openWithKeyInUse(LockedRegister& other) const
{
    return register_.openWithKeyInUse(other);
}

std::filesystem::path RecordSource::adopt(const std::filesystem::path& replacement, SiteRegister opened)
{
    std::filesystem::path kept = register_.adopt(replacement, std::move(opened));
    // The adopted register is shown as if newly opened.
    startOver();
    return kept;
}

// As after opening the table: unsaved changes dropped, the first record
// current.
void RecordSource::startOver()
{
    pendingNew_ = false;
    lastModified_.reset();
    if (recordCount() > 0)
        showAt(0);
    else
        showNothing();
    notifyRecords();
}

std::optional<std::size_t> RecordSource::currentPosition() const
{
    // While a new record is pending there is no position, so moves and take-ups start from 0.
    if (pendingNew_ || !current_)
        return std::nullopt;
    return register_.table().positionOf(*current_);
}

void RecordSource::showAt(std::size_t position)
{
    const RecordBookmark bookmark = register_.table().bookmarkAt(position);
    SiteRecord record = register_.table().read(bookmark);
    current_ = bookmark;
    // Reaching any record ends the position kept from a delete.
    deletedAt_.reset();
    display(record);
}

void RecordSource::showNothing()
{
    current_.reset();
    deletedAt_.reset();
    display(SiteRecord{});
}

void RecordSource::display(const SiteRecord& record)
{
    // The fields show `shown_` after it is overwritten, so later write-backs compare against
    // exactly what was shown.
    overwrite(shown_, record);
    fields_.show(shown_);
    notifyCurrent();
}

void RecordSource::addObserver(RecordSourceObserver* observer)
{
    observers_.push_back(observer);
}

void RecordSource::removeObserver(RecordSourceObserver* observer)
{
    std::erase(observers_, observer);
}

void RecordSource::notifyCurrent()
{
    // The loop runs over a copy, so an observer may add or remove observers while it is notified.
    for (RecordSourceObserver* observer : std::vector(observers_))
        observer->currentRecordChanged();
}

void RecordSource::notifyRecords()
{
    for (RecordSourceObserver* observer : std::vector(observers_))
        observer->recordsChanged();
}

} // namespace karvel
