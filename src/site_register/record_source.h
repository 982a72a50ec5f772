#pragma once

#include <cstddef>
#include <optional>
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

    void AddNew();
    // While a new record is pending, drops it and deletes nothing.
    void Delete();
    void MoveFirst();
    void MovePrevious();
    void MoveNext();
    // Only the ordinary move (options 0) exists.
    void MoveLast(int options = 0);
    RecordBookmark LastModified() const;
    RecordBookmark Bookmark() const;
    void setBookmark(RecordBookmark bookmark);
    // Writes what was changed in the bound fields (a pending new record is
    // added) without moving; for the window closing.
    void writePending();
    // Reads the register file afresh; unsaved changes in the fields are
    // dropped, the first record becomes current.
    void Refresh();

    std::size_t recordCount() const noexcept { return register_.table().count(); }
    // Position of the current record in the order of the table; none while a
    // new record is pending, after a delete, or in an empty table.
    std::optional<std::size_t> currentPosition() const;
    bool hasPendingNew() const noexcept { return pendingNew_; }
    const SiteTable& table() const noexcept { return register_.table(); }

    void addObserver(RecordSourceObserver* observer);
    void removeObserver(RecordSourceObserver* observer);

private:
    void writeBack();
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
