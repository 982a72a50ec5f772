// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a dump of the process's memory would show: every writable mapping of
// the process, read through /proc/self/mem, searched for a secret. The
// secret is only ever held masked (each byte XOR Mask), so that the search
// leaves no clear copy of it behind; the copy of memory being read sits in a
// mapping of its own, left out of the search.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace karvel::testing {

inline constexpr unsigned char Mask = 0x5A;

// Masked a byte at a time, so the clear text is never copied.
inline std::string masked(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        out.push_back(static_cast<char>(static_cast<unsigned char>(c) ^ Mask));
    return out;
}

inline std::string unmasked(std::string_view text)
{
    return masked(text);
}

// Where the secret stands in memory, in UTF-8 and as Qt holds text
// (UTF-16), found by their masked forms. Only ASCII secrets.
class MemoryScan {
public:
    explicit MemoryScan(std::string maskedSecret)
        : utf8_(maskedSecret.begin(), maskedSecret.end())
    {
        for (unsigned char c : maskedSecret) {
            utf16_.push_back(c);
            utf16_.push_back(Mask); // a zero byte, masked
        }
        window_ = static_cast<unsigned char*>(
            ::mmap(nullptr, WindowBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    }
    ~MemoryScan()
    {
        if (window_ != MAP_FAILED)
            ::munmap(window_, WindowBytes);
    }
    MemoryScan(const MemoryScan&) = delete;
    MemoryScan& operator=(const MemoryScan&) = delete;

    // How many copies of the secret the writable memory holds.
    std::size_t copies()
    {
        if (window_ == MAP_FAILED)
            return 0;
        std::size_t found = 0;
        const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
        std::ifstream maps("/proc/self/maps");
        for (std::string line; std::getline(maps, line);) {
            std::istringstream fields(line);
            std::string range, perms;
            fields >> range >> perms;
            if (perms.size() < 2 || perms[1] != 'w' || line.find("[vvar]") != std::string::npos)
                continue;
            const auto dash = range.find('-');
            const std::uintptr_t begin = std::stoull(range.substr(0, dash), nullptr, 16);
            const std::uintptr_t end = std::stoull(range.substr(dash + 1), nullptr, 16);
            const auto window = reinterpret_cast<std::uintptr_t>(window_);
            if (begin <= window && window < end)
                continue;
            found += copiesIn(mem, begin, end);
        }
        ::close(mem);
        return found;
    }

private:
    static constexpr std::size_t WindowBytes = std::size_t(1) << 20;

    std::size_t copiesIn(int mem, std::uintptr_t begin, std::uintptr_t end)
    {
        std::size_t found = 0;
        const std::size_t overlap = utf16_.size();
        for (std::uintptr_t at = begin; at < end;) {
            const std::size_t want = std::min<std::uintptr_t>(WindowBytes, end - at);
            const ssize_t got = ::pread(mem, window_, want, static_cast<off_t>(at));
            if (got <= 0)
                break;
            const auto size = static_cast<std::size_t>(got);
            found += count(size, utf8_) + count(size, utf16_);
            if (size <= overlap || at + size >= end)
                break;
            at += size - overlap; // a copy across two windows is not missed
        }
        return found;
    }

    std::size_t count(std::size_t size, const std::vector<unsigned char>& needle) const
    {
        std::size_t found = 0;
        for (std::size_t i = 0; i + needle.size() <= size; ++i) {
            std::size_t k = 0;
            while (k < needle.size() && (window_[i + k] ^ Mask) == needle[k])
                ++k;
            if (k == needle.size())
                ++found;
        }
        return found;
    }

    std::vector<unsigned char> utf8_;
    std::vector<unsigned char> utf16_;
    unsigned char* window_;
};

} // namespace karvel::testing
