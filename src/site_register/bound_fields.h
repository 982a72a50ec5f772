// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "site_record.h"

namespace karvel {

// The five fields bound to the record source: it fills them with the record
// that becomes current and reads back what the user typed.
class BoundFields {
public:
    virtual ~BoundFields() = default;
    virtual void show(const SiteRecord& record) = 0;
    virtual SiteRecord typed() const = 0;
};

// Told whenever the current record or the set of records changes, so that
// views over the register (the list) can follow.
class RecordSourceObserver {
public:
    virtual ~RecordSourceObserver() = default;
    virtual void currentRecordChanged() {}
    virtual void recordsChanged() {}
};

} // namespace karvel
