// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "database_image.h"
#include "master_key.h"
#include "platform/file_io.h"
#include "sealed_register.h"
#include "site_record.h"
#include "site_table.h"

namespace karvel {

// Many records added away from the register, so that the long part (adding
// them to a copy of its table, sealing that, writing it beside the file)
// can run off the window's thread and be thrown away whole: nothing is the
// register's until SiteRegister::commit takes it. Made by
// SiteRegister::stage.
class StagedAddition {
public:
    StagedAddition(StagedAddition&&) noexcept = default;
    StagedAddition(const StagedAddition&) = delete;
    StagedAddition& operator=(const StagedAddition&) = delete;
    StagedAddition& operator=(StagedAddition&&) = delete;

    // Runs on any thread: it owns all it touches. Throws DatabaseError,
    // SaveFailed or std::bad_alloc; the register is untouched whatever
    // happens.
    void prepare();
    std::size_t size() const noexcept { return records_.size(); }

private:
    friend class SiteRegister;
    StagedAddition(std::filesystem::path path, MasterKey key, DatabaseImage image, std::optional<SaveStamp> basis,
                   std::vector<SiteRecord> records, SiteTable::Writer writer);

    std::filesystem::path path_;
    MasterKey key_;
    DatabaseImage image_; // the table as it stood, until prepared
    std::optional<SaveStamp> basis_; // of the file the table was read from
    std::vector<SiteRecord> records_;
    SiteTable::Writer writer_;
    std::optional<SiteTable> table_; // with the records, once prepared
    std::optional<platform::StagedFile> file_;
    std::vector<unsigned char> written_; // what file_ holds, for the state this machine keeps
    std::optional<SaveStamp> stamp_;
};

} // namespace karvel
