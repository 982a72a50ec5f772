// SPDX-License-Identifier: GPL-3.0-or-later
#include "wiped_stack_thread.h"

#include <cstring>
#include <utility>

#include <pthread.h>
#include <sys/mman.h>

namespace karvel::platform {

namespace {

// Runs on the new thread. Its argument is the object's own work_, so work_ must stay unchanged
// until pthread_join has returned.
void* runWork(void* self)
{
    auto* work = static_cast<std::function<void()>*>(self);
    (*work)();
    return nullptr;
}

} // namespace

// The stored work wraps the caller's so that anything it throws is kept in error_ instead of
// escaping the thread function, which would end the process. join() throws it again.
ThreadWithWipedStack::ThreadWithWipedStack(std::function<void()> work)
    : work_([this, work = std::move(work)] {
        try {
            work();
        } catch (...) {
            error_ = std::current_exception();
        }
    })
{
    stack_ = ::mmap(nullptr, StackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack_ == MAP_FAILED) {
        stack_ = nullptr;
        return;
    }
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, stack_, StackBytes);
    pthread_t thread{};
    // A failed start leaves running_ false and stack_ null, and join() reads that pair as the case
    // where the work runs on the caller's thread.
    running_ = ::pthread_create(&thread, &attributes, runWork, &work_) == 0;
    pthread_attr_destroy(&attributes);
    thread_ = thread;
    if (!running_) {
        ::munmap(stack_, StackBytes);
        stack_ = nullptr;
    }
}

ThreadWithWipedStack::~ThreadWithWipedStack()
{
    try {
        join();
    } catch (...) {
        // Thrown again by join() alone: a destructor lets it go.
    }
}

void ThreadWithWipedStack::join()
{
    if (running_) {
        ::pthread_join(static_cast<pthread_t>(thread_), nullptr);
        running_ = false;
    } else if (!stack_ && work_) {
        work_(); // no thread: the work runs here
    }
    // Dropping the work frees what it captured and makes a later join() do nothing more.
    work_ = nullptr;
    if (stack_) {
        // Wiped only after pthread_join or the inline run, when nothing can still write to it.
        explicit_bzero(stack_, StackBytes);
        ::munmap(stack_, StackBytes);
        stack_ = nullptr;
    }
    if (error_)
        std::rethrow_exception(std::exchange(error_, nullptr));
}

} // namespace karvel::platform
