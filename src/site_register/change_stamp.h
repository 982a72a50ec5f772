// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What orders the changes of one register made on several machines. Every
// change is stamped by a hybrid logical clock: the machine's time in
// milliseconds in the high 48 bits and a counter in the low 16, never below
// any stamp the register has seen, so a machine whose clock is hours behind
// still stamps its changes after what it has seen. Every record carries the
// versions it has been through, one latest stamp per machine that changed
// it (a version vector): one record's versions include another's when it
// was written after seeing it, and neither includes the other when two
// machines changed it apart, which is a conflict. Wall time alone never
// decides which of two changes came first.
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace karvel {

using MachineId = std::uint64_t;

struct ChangeStamp {
    std::uint64_t hlc = 0;
    MachineId machine = 0;
    auto operator<=>(const ChangeStamp&) const = default;
};

// The latest stamp of each machine that changed a record.
class Versions {
public:
    enum class Order { Same, Before, After, Apart };

    Versions() = default;
    explicit Versions(ChangeStamp stamp) { set(stamp); }

    void set(ChangeStamp stamp);
    // Every machine's latest of the two.
    Versions joined(const Versions& other) const;
    // This set against `other`: the same, included in it (before), including
    // it (after), or neither (apart: two machines changed it apart).
    Order against(const Versions& other) const;
    bool includes(const Versions& other) const;
    std::uint64_t latest() const;

    // As the register keeps them: 16 bytes a machine, in the machines' order.
    std::vector<unsigned char> encoded() const;
    static Versions decoded(std::span<const unsigned char> bytes);
    bool operator==(const Versions&) const = default;

private:
    std::vector<std::pair<MachineId, std::uint64_t>> latest_; // by machine
};

// Where the stamps of this machine's changes come from.
class ChangeClock {
public:
    virtual ~ChangeClock() = default;
    virtual std::int64_t nowMilliseconds() const = 0;
    virtual MachineId machine() const = 0;
    virtual std::string machineName() const = 0;
};

// The system's clock, and this machine as the system names it.
std::shared_ptr<const ChangeClock> systemChangeClock();

// The next stamp of a change on `clock`'s machine, after `seen` (the latest
// hlc the register has seen).
ChangeStamp nextStamp(const ChangeClock& clock, std::uint64_t seen);

} // namespace karvel
