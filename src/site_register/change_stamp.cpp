// SPDX-License-Identifier: GPL-3.0-or-later
#include "change_stamp.h"

#include <algorithm>
#include <iterator>

#include <sodium.h>

#include "platform/this_machine.h"

namespace karvel {

namespace {

// Appends `value` as eight bytes, most significant first; 0x0102 gives six zero bytes, then 0x01,
// 0x02.
void putBigEndian(std::vector<unsigned char>& out, std::uint64_t value)
{
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

// Reads the first eight bytes as one big-endian number and ignores any beyond them, so the span
// must hold at least eight.
std::uint64_t bigEndian(std::span<const unsigned char> bytes)
{
    std::uint64_t value = 0;
    for (unsigned char byte : bytes.first(8))
        value = value << 8 | byte;
    return value;
}

// Works out the machine's id and name once, when it is built; each call after that returns the
// stored values.
class SystemChangeClock : public ChangeClock {
public:
    SystemChangeClock()
    {
        const platform::ThisMachine machine = platform::thisMachine();
        // The system's identifier is not handed on as it is: a register that
        // travels says which machine wrote, not the machine's own id.
        static constexpr unsigned char Context[] = "KARVEL machine";
        // crypto_generichash_BYTES_MIN is 16 bytes. The identifier is hashed with Context as the
        // key, without Context's closing NUL. Only the first eight bytes of the hash become the
        // id.
        unsigned char hash[crypto_generichash_BYTES_MIN];
        crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(machine.identifier.data()),
                           machine.identifier.size(), Context, sizeof Context - 1);
        id_ = bigEndian(hash);
        name_ = machine.name;
    }
    // Milliseconds since the Unix epoch by the system clock, which can step backwards; nextStamp
    // keeps stamps rising through `seen`.
    std::int64_t nowMilliseconds() const override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    MachineId machine() const override { return id_; }
    std::string machineName() const override { return name_; }

private:
    MachineId id_ = 0;
    std::string name_;
};

} // namespace

// Keeps stamps_ sorted and without repeats by inserting at the lower_bound position; a stamp
// already present is left as it is.
void Versions::add(ChangeStamp stamp)
{
    const auto at = std::lower_bound(stamps_.begin(), stamps_.end(), stamp);
    if (at == stamps_.end() || *at != stamp)
        stamps_.insert(at, stamp);
}

// set_union of two sorted ranges without repeats yields one as well; a stamp in both appears once.
Versions Versions::joined(const Versions& other) const
{
    Versions both;
    both.stamps_.reserve(stamps_.size() + other.stamps_.size());
    std::set_union(stamps_.begin(), stamps_.end(), other.stamps_.begin(), other.stamps_.end(),
                   std::back_inserter(both.stamps_));
    return both;
}

// std::includes needs both ranges sorted, which stamps_ always is; an empty `other` is included by
// any set.
bool Versions::includes(const Versions& other) const
{
    return std::includes(stamps_.begin(), stamps_.end(), other.stamps_.begin(), other.stamps_.end());
}

bool Versions::contains(ChangeStamp stamp) const
{
    return std::binary_search(stamps_.begin(), stamps_.end(), stamp);
}

// For example, {a, b} against {a}: mine is true and theirs false, so After. Two empty sets are
// Same.
Versions::Order Versions::against(const Versions& other) const
{
    const bool mine = includes(other);
    const bool theirs = other.includes(*this);
    if (mine && theirs)
        return Order::Same;
    if (mine)
        return Order::After;
    if (theirs)
        return Order::Before;
    return Order::Apart;
}

std::uint64_t Versions::latest() const
{
    std::uint64_t latest = 0;
    for (const ChangeStamp& stamp : stamps_)
        latest = std::max(latest, stamp.hlc);
    return latest;
}

// The machine goes before the hlc in each 16-byte group, although ChangeStamp orders by hlc first.
std::vector<unsigned char> Versions::encoded() const
{
    std::vector<unsigned char> bytes;
    bytes.reserve(stamps_.size() * 16);
    for (const ChangeStamp& stamp : stamps_) {
        putBigEndian(bytes, stamp.machine);
        putBigEndian(bytes, stamp.hlc);
    }
    return bytes;
}

// Bytes after the last whole 16 are dropped; 20 bytes give one stamp. The sort and unique bring
// back the order-and-once rule for bytes that were out of order or repeated.
Versions Versions::decoded(std::span<const unsigned char> bytes)
{
    Versions versions;
    versions.stamps_.reserve(bytes.size() / 16);
    for (std::size_t at = 0; at + 16 <= bytes.size(); at += 16)
        versions.stamps_.push_back({bigEndian(bytes.subspan(at + 8, 8)), bigEndian(bytes.subspan(at, 8))});
    std::sort(versions.stamps_.begin(), versions.stamps_.end());
    versions.stamps_.erase(std::unique(versions.stamps_.begin(), versions.stamps_.end()), versions.stamps_.end());
    return versions;
}

std::shared_ptr<const ChangeClock> systemChangeClock()
{
    // A function-local static, built on first use and shared by every caller after.
    static const std::shared_ptr<const ChangeClock> clock = std::make_shared<SystemChangeClock>();
    return clock;
}

ChangeStamp nextStamp(const ChangeClock& clock, std::uint64_t seen)
{
    // Shifting by 16 puts the milliseconds in the high 48 bits with the counter at zero; a
    // negative time counts as 0. With now = 1000 ms, now is 65536000; if seen is 65536005 the
    // stamp is 65536006, so it still follows seen.
    const auto now = static_cast<std::uint64_t>(std::max<std::int64_t>(clock.nowMilliseconds(), 0)) << 16;
    return {std::max(now, seen + 1), clock.machine()};
}

} // namespace karvel
