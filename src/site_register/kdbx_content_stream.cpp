// SPDX-License-Identifier: GPL-3.0-or-later
#include "kdbx_content_stream.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string>

#include <zlib.h>

#include "kdbx_header.h"
#include "secure_bytes.h"
#include "site_import.h"

namespace karvel::kdbx {

namespace {

[[noreturn]] void damaged(const std::string& what)
{
    throw KdbxError(KdbxError::Problem::Damaged, what);
}

} // namespace

ContentStream::ContentStream(std::span<const unsigned char> content, bool compressed, std::uint64_t limit)
    : content_(content)
    , left_(limit)
{
    if (compressed) {
        zlib_ = std::make_unique<z_stream>();
        // 16 + the largest window: a gzip wrapper, whose CRC and length
        // zlib checks at the end.
        const int started = inflateInit2(zlib_.get(), 16 + MAX_WBITS);
        if (started != Z_OK) {
            zlib_.reset();
            if (started == Z_MEM_ERROR)
                throw std::bad_alloc();
            damaged("zlib cannot start");
        }
    }
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

ContentStream::~ContentStream()
{
    if (zlib_)
        inflateEnd(zlib_.get()); // frees its window, which held content
}

std::size_t ContentStream::produce(unsigned char* into, std::size_t size)
{
    if (finished_ || size == 0)
        return 0;
    // One byte more than the limit tells content that goes beyond it from
    // content that ends there.
    const std::size_t asked = left_ < size ? static_cast<std::size_t>(left_) + 1 : size;
    std::size_t made = 0;
    if (!zlib_) {
        made = std::min(asked, content_.size() - fed_);
        std::memcpy(into, content_.data() + fed_, made);
        fed_ += made;
    } else {
        z_stream& z = *zlib_;
        z.next_out = into;
        z.avail_out = static_cast<uInt>(std::min<std::size_t>(asked, UINT_MAX));
        const uInt room = z.avail_out;
        while (z.avail_out == room) {
            if (z.avail_in == 0 && fed_ < content_.size()) {
                // zlib does not write to its input.
                z.next_in = const_cast<unsigned char*>(content_.data() + fed_);
                z.avail_in = static_cast<uInt>(std::min<std::size_t>(content_.size() - fed_, UINT_MAX));
                fed_ += z.avail_in;
            }
            const int result = inflate(&z, Z_NO_FLUSH);
            if (result == Z_STREAM_END)
                break; // anything after the gzip stream is no one's
            if (result == Z_MEM_ERROR)
                throw std::bad_alloc();
            if (result == Z_BUF_ERROR && z.avail_in == 0)
                damaged("compressed content cut short");
            if (result != Z_OK)
                damaged("compressed content damaged");
        }
        made = room - z.avail_out;
    }
    if (made > left_)
        throw ImportError(ImportError::Problem::TooLarge, "the database's content goes beyond the limit");
    left_ -= made;
    if (made == 0)
        finished_ = true;
    return made;
}

void ContentStream::take(std::span<unsigned char> into)
{
    std::size_t got = 0;
    while (got < into.size()) {
        const std::size_t made = produce(into.data() + got, into.size() - got);
        if (made == 0)
            damaged("content cut short");
        got += made;
    }
}

void ContentStream::skip(std::uint64_t count)
{
    SecureBytes piece(std::size_t{64} << 10);
    while (count > 0) {
        const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(count, piece.size()));
        take({piece.data(), size});
        count -= size;
    }
}

void ContentStream::rethrowFailure() const
{
    if (failure_)
        std::rethrow_exception(failure_);
}

qint64 ContentStream::readData(char* data, qint64 maxSize)
{
    if (failure_)
        return -1;
    try {
        return static_cast<qint64>(produce(reinterpret_cast<unsigned char*>(data), static_cast<std::size_t>(maxSize)));
    } catch (...) {
        // Qt's reader cannot carry an exception through: it is kept, the
        // read fails, and the caller rethrows it.
        failure_ = std::current_exception();
        finished_ = true;
        return -1;
    }
}

qint64 ContentStream::writeData(const char*, qint64)
{
    return -1;
}

} // namespace karvel::kdbx
