// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What orders the changes of one register made on several machines. Every
// change is stamped by a hybrid logical clock: the machine's time in
// milliseconds in the high 48 bits and a counter in the low 16, never below
// any stamp the register has seen, so a machine whose clock is hours behind
// still stamps its changes after what it has seen. Every record carries the
// versions it has met: the stamps of every change of it that its replica has
// seen, its own and those merges brought. One replica's versions include
// another's when it was written after seeing it, and neither includes the
// other when two machines changed it apart, which is a conflict. Wall time
// alone never decides which of two changes came first. The stamps are kept
// one by one rather than one latest per machine: a replica that a
// synchronising tool replaced under a machine's feet loses that machine's
// earlier changes, and a latest-per-machine vector would then claim to
// have seen them.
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

// The stamps of the changes of a record that a replica has seen.
class Versions {
public:
    enum class Order { Same, Before, After, Apart };

    Versions() = default;
    explicit Versions(ChangeStamp stamp) { add(stamp); }

    void add(ChangeStamp stamp);
    // What either has seen.
    Versions joined(const Versions& other) const;
    // This set against `other`: the same, included in it (before), including
    // it (after), or neither (apart: two machines changed it apart).
    Order against(const Versions& other) const;
    bool includes(const Versions& other) const;
    bool contains(ChangeStamp stamp) const;
    bool empty() const { return stamps_.empty(); }
    std::uint64_t latest() const;
    const std::vector<ChangeStamp>& stamps() const { return stamps_; }

    // As the register keeps them: 16 bytes a stamp (machine, then hlc), in
    // order.
    std::vector<unsigned char> encoded() const;
    static Versions decoded(std::span<const unsigned char> bytes);
    bool operator==(const Versions&) const = default;

private:
    std::vector<ChangeStamp> stamps_; // in order, each once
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
