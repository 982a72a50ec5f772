// SPDX-License-Identifier: GPL-3.0-or-later
#include "staged_addition.h"

#include "register_error.h"

namespace karvel {

StagedAddition::StagedAddition(std::filesystem::path path, MasterKey key, DatabaseImage image,
                               std::optional<SaveStamp> basis, std::vector<SiteRecord> records,
                               SiteTable::Writer writer)
    : path_(std::move(path))
    , key_(std::move(key))
    , image_(std::move(image))
    , basis_(basis)
    , records_(std::move(records))
    , writer_(std::move(writer))
{
}

void StagedAddition::prepare()
{
    // The table is rebuilt from the moved-in image with only the schema checked, and the records
    // are added to it in one transaction.
    SiteTable table = SiteTable::fromImage(std::move(image_), SiteTable::Checks::Schema);
    table.insertMany(records_, writer_);
    std::vector<unsigned char> sealed = sealRegister(table.image(), key_);
    try {
        file_.emplace(path_, sealed);
    } catch (const platform::FileIoError& error) {
        throw SaveFailed(path_, error.what());
    }
    // The stamp, the sealed bytes and the table are kept only after the staged file is written, so
    // a throw leaves all three empty.
    stamp_ = saveStampOf(sealed);
    written_ = std::move(sealed);
    table_.emplace(std::move(table));
}

} // namespace karvel
