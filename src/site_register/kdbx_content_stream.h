// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A KeePass database's decrypted content as its reader takes it: inflated
// as it goes when the database is compressed, so that the XML is never held
// whole, and cut off at a limit, so that a file of a few hundred KiB cannot
// make it read hundreds of MiB.
#include <cstdint>
#include <exception>
#include <memory>
#include <span>

#include <QIODevice>

struct z_stream_s;

namespace karvel::kdbx {

class ContentStream final : public QIODevice {
public:
    // Gives at most `limit` bytes of `content` (gzip if `compressed`), which
    // must outlive it. Opened for reading, without a buffer of QIODevice's
    // own: what is read goes straight to the reader, no copy left behind.
    ContentStream(std::span<const unsigned char> content, bool compressed, std::uint64_t limit);
    ~ContentStream() override;
    ContentStream(const ContentStream&) = delete;
    ContentStream& operator=(const ContentStream&) = delete;

    // The next bytes, all of them; the inner header's fields are read this
    // way. Throws KdbxError(Damaged) when the content ends first.
    void take(std::span<unsigned char> into);
    // Passes `count` bytes, held a piece at a time and wiped.
    void skip(std::uint64_t count);

    // What stopped a read through QIODevice, which can only say that one
    // failed: rethrown, when anything did.
    void rethrowFailure() const;

    bool isSequential() const override { return true; }
    bool atEnd() const override { return finished_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    // Up to `size` bytes into `into`, none at the end of the content alone.
    // Throws KdbxError(Damaged) for a broken compression, ImportError
    // (TooLarge) beyond the limit.
    std::size_t produce(unsigned char* into, std::size_t size);

    std::span<const unsigned char> content_;
    std::size_t fed_ = 0; // of content_, given to zlib or copied
    std::unique_ptr<z_stream_s> zlib_;
    std::uint64_t left_;
    bool finished_ = false;
    std::exception_ptr failure_;
};

} // namespace karvel::kdbx
