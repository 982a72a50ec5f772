// SPDX-License-Identifier: GPL-3.0-or-later
#include "record_source.h"

#include <algorithm>

#include "register_error.h"

namespace karvel {

RecordSource::RecordSource(SiteRegister& siteRegister, BoundFields& fields)
    : register_(siteRegister)
    , fields_(fields)
{
    if (recordCount() > 0)
        showAt(0);
    else
        showNothing();
}

void RecordSource::writeBack()
{
    const SiteRecord typed = fields_.typed();
    if (pendingNew_) {
        if (typed != shown_) {
            const RecordBookmark added = register_.add(typed);
            lastModified_ = added;
            current_ = added;
            deletedAt_.reset();
            shown_ = typed;
            notifyRecords();
        }
        pendingNew_ = false;
    } else if (current_ && typed != shown_) {
        register_.change(*current_, typed);
        lastModified_ = *current_;
        shown_ = typed;
        notifyRecords();
    }
}

std::size_t RecordSource::requireRecords() const
{
    const std::size_t count = recordCount();
    if (count == 0)
        throw NoCurrentRecord();
    return count;
}

void RecordSource::AddNew()
{
    writeBack();
    pendingNew_ = true;
    display(SiteRecord{});
}

void RecordSource::Delete()
{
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
    const std::size_t position = *register_.table().positionOf(*current_);
    register_.remove(*current_);
    showNothing();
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
    if (deletedAt_)
        position = std::min(*deletedAt_, last);
    else if (current_)
        position = std::min(*register_.table().positionOf(*current_) + 1, last);
    showAt(position);
}

void RecordSource::MoveLast(int /*options*/)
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
    if (pendingNew_ || !current_)
        throw NoCurrentRecord();
    return *current_;
}

void RecordSource::setBookmark(RecordBookmark bookmark)
{
    if (!register_.table().positionOf(bookmark))
        throw BookmarkNotFound();
    writeBack();
    showAt(*register_.table().positionOf(bookmark));
}

void RecordSource::writePending()
{
    writeBack();
}

void RecordSource::Refresh()
{
    register_.reload();
    startOver();
}

SiteRegister RecordSource::openWithKeyInUse(const LockedRegister& other) const
{
    return register_.openWithKeyInUse(other);
}

void RecordSource::adopt(const std::filesystem::path& replacement, SiteRegister opened)
{
    register_.adopt(replacement, std::move(opened));
    startOver();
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
    if (pendingNew_ || !current_)
        return std::nullopt;
    return register_.table().positionOf(*current_);
}

void RecordSource::showAt(std::size_t position)
{
    const RecordBookmark bookmark = register_.table().bookmarkAt(position);
    SiteRecord record = register_.table().read(bookmark);
    current_ = bookmark;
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
    shown_ = record;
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
    for (RecordSourceObserver* observer : std::vector(observers_))
        observer->currentRecordChanged();
}

void RecordSource::notifyRecords()
{
    for (RecordSourceObserver* observer : std::vector(observers_))
        observer->recordsChanged();
}

} // namespace karvel
