// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "site_register/change_stamp.h"

namespace karvel::testing {

// A machine of the test's own, with a clock the test sets.
class FakeClock : public ChangeClock {
public:
    FakeClock(MachineId machine, std::string name, std::int64_t nowMilliseconds = 1'700'000'000'000)
        : machine_(machine)
        , name_(std::move(name))
        , now_(nowMilliseconds)
    {
    }
    std::int64_t nowMilliseconds() const override { return now_; }
    MachineId machine() const override { return machine_; }
    std::string machineName() const override { return name_; }
    void setNow(std::int64_t milliseconds) { now_ = milliseconds; }
    void advance(std::int64_t milliseconds) { now_ += milliseconds; }

private:
    MachineId machine_;
    std::string name_;
    std::int64_t now_;
};

} // namespace karvel::testing
