// SPDX-License-Identifier: GPL-3.0-or-later
#include "field_writes.h"

#include <algorithm>
#include <stdexcept>

namespace karvel {

namespace {

// The flag bits of each encoded write; any other bit makes decodedWrites throw.
constexpr unsigned char Changed = 1;
constexpr unsigned char OwnValue = 2;

// Seven bits a byte, lowest first, with the high bit set while more bytes follow: 300 becomes
// 0xAC, 0x02.
void putNumber(std::vector<unsigned char>& bytes, std::uint64_t number)
{
    while (number >= 0x80) {
        bytes.push_back(static_cast<unsigned char>(number | 0x80));
        number >>= 7;
    }
    bytes.push_back(static_cast<unsigned char>(number));
}

// A cursor over the encoded bytes; each read past the end throws std::invalid_argument.
class Reader {
public:
    explicit Reader(std::span<const unsigned char> bytes)
        : bytes_(bytes)
    {
    }
    bool done() const { return at_ == bytes_.size(); }
    unsigned char byte()
    {
        if (at_ >= bytes_.size())
            throw std::invalid_argument("field writes cut short");
        return bytes_[at_++];
    }
    std::uint64_t number()
    {
        std::uint64_t number = 0;
        // At most ten bytes, for shifts 0 to 63; a tenth byte that still has its high bit set
        // throws.
        for (int shift = 0; shift < 64; shift += 7) {
            const unsigned char b = byte();
            number |= std::uint64_t{b & 0x7FU} << shift;
            if ((b & 0x80) == 0)
                return number;
        }
        throw std::invalid_argument("a number too long in field writes");
    }
    std::string text(std::size_t size)
    {
        // Compared against what remains, so at_ + size cannot overflow.
        if (size > bytes_.size() - at_)
            throw std::invalid_argument("field writes cut short");
        std::string made(reinterpret_cast<const char*>(bytes_.data() + at_), size);
        at_ += size;
        return made;
    }

private:
    std::span<const unsigned char> bytes_;
    std::size_t at_ = 0;
};

// True only when each field has exactly one write for each of whole's stamps, in the same order,
// each one changed and holding the row's value. Only then can encodedWrites store nothing.
bool wholeRow(const FieldWrites& writes, const Versions& whole, const SiteRecord& row)
{
    for (std::size_t field = 0; field < FieldCount; ++field) {
        if (writes[field].size() != whole.stamps().size())
            return false;
        for (std::size_t i = 0; i < writes[field].size(); ++i) {
            const FieldWrite& write = writes[field][i];
            if (!write.changed || write.stamp != whole.stamps()[i] || write.value != fieldOf(row, field))
                return false;
        }
    }
    return true;
}

} // namespace

// Fields are numbered 0 to 4 in this order; any index from 4 up gives notes.
std::string& fieldOf(SiteRecord& record, std::size_t field)
{
    switch (field) {
    case 0: return record.site;
    case 1: return record.adresse;
    case 2: return record.Nom;
    case 3: return record.Passe;
    default: return record.notes;
    }
}

const std::string& fieldOf(const SiteRecord& record, std::size_t field)
{
    // The non-const overload only returns a reference, so casting away const here writes nothing.
    return fieldOf(const_cast<SiteRecord&>(record), field); // NOLINT(cppcoreguidelines-pro-type-const-cast)
}

// Every stamp writes every field with changed set, so wholeRow holds for these writes with the
// same stamps and they encode to no bytes.
FieldWrites wholeRecordWrites(const SiteRecord& row, const Versions& stamps)
{
    FieldWrites writes;
    for (std::size_t field = 0; field < FieldCount; ++field)
        for (const ChangeStamp& stamp : stamps.stamps())
            writes[field].push_back({stamp, true, fieldOf(row, field)});
    return writes;
}

std::vector<unsigned char> encodedWrites(const FieldWrites& writes, const Versions& seen, const Versions& whole,
                                         const SiteRecord& row)
{
    std::vector<unsigned char> bytes;
    // decodedWrites does not take empty bytes: reading the first count throws on them.
    if (wholeRow(writes, whole, row))
        return bytes;
    // For each field: the number of writes, then for each write its index among seen's stamps, a
    // flag byte, and, with OwnValue set, the length and bytes of the value.
    const std::vector<ChangeStamp>& stamps = seen.stamps();
    for (std::size_t field = 0; field < FieldCount; ++field) {
        putNumber(bytes, writes[field].size());
        for (const FieldWrite& write : writes[field]) {
            // The binary search relies on seen's stamps being sorted, which Versions keeps.
            const auto at = std::lower_bound(stamps.begin(), stamps.end(), write.stamp);
            if (at == stamps.end() || *at != write.stamp)
                throw std::invalid_argument("a field written by a change its record has not seen");
            putNumber(bytes, static_cast<std::uint64_t>(at - stamps.begin()));
            // A value equal to the row's field is left out and restored from the row when decoded.
            // With site "x", a write of "x" stores only flags, while "y" stores flags, then 1,
            // then 'y'.
            const bool own = write.value != fieldOf(row, field);
            bytes.push_back(static_cast<unsigned char>((write.changed ? Changed : 0) | (own ? OwnValue : 0)));
            if (own) {
                putNumber(bytes, write.value.size());
                bytes.insert(bytes.end(), write.value.begin(), write.value.end());
            }
        }
    }
    return bytes;
}

FieldWrites decodedWrites(std::span<const unsigned char> bytes, const Versions& seen, const SiteRecord& row)
{
    Reader reader(bytes);
    FieldWrites writes;
    const std::vector<ChangeStamp>& stamps = seen.stamps();
    for (std::size_t field = 0; field < FieldCount; ++field) {
        const std::uint64_t count = reader.number();
        // No field can have more writes than there are stamps seen, so a larger count is rejected
        // before anything is read for it.
        if (count > stamps.size())
            throw std::invalid_argument("more field writes than changes seen");
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t index = reader.number();
            if (index >= stamps.size())
                throw std::invalid_argument("a field written by a change its record has not seen");
            const unsigned char flags = reader.byte();
            if ((flags & ~(Changed | OwnValue)) != 0)
                throw std::invalid_argument("unknown marks on a field write");
            // The length is read before the text, since it is the argument of text().
            std::string value = (flags & OwnValue) != 0 ? reader.text(reader.number()) : fieldOf(row, field);
            writes[field].push_back({stamps[index], (flags & Changed) != 0, std::move(value)});
        }
    }
    // Bytes left after the five fields make the whole input invalid.
    if (!reader.done())
        throw std::invalid_argument("bytes after the field writes");
    return writes;
}

} // namespace karvel
