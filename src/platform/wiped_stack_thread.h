// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <exception>
#include <functional>

namespace karvel::platform {

// A thread whose stack is the program's own: when the work is done it is
// wiped, thread-local storage included, and given back to the system. A
// thread's stack otherwise goes on, uncleared, to the next thread, with
// whatever the work read of the register still in it.
class ThreadWithWipedStack {
public:
    // Starts `work`, which may run until join().
    explicit ThreadWithWipedStack(std::function<void()> work);
    // Joins if join() was not called.
    ~ThreadWithWipedStack();
    ThreadWithWipedStack(const ThreadWithWipedStack&) = delete;
    ThreadWithWipedStack& operator=(const ThreadWithWipedStack&) = delete;

    // Waits for the work, wipes the stack, and throws again what the work
    // threw. When no thread could be started, the work runs here.
    void join();

    static constexpr std::size_t StackBytes = std::size_t{2} << 20;

private:
    std::function<void()> work_;
    std::exception_ptr error_;
    void* stack_ = nullptr;
    unsigned long thread_ = 0;
    bool running_ = false;
};

} // namespace karvel::platform
