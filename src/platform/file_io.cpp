// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSaveFile>
#include <QString>

namespace karvel::platform {

namespace {

std::error_code lastError()
{
    return {errno, std::generic_category()};
}

class Descriptor {
public:
    explicit Descriptor(int fd)
        : fd_(fd)
    {
    }
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

void syncFolder(const std::filesystem::path& folder)
{
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0 || ::fsync(dir.get()) != 0)
        throw FileIoError(lastError(), "cannot flush folder " + folder.string());
}

} // namespace

FileIoError::FileIoError(std::error_code code, const std::string& what)
    : std::runtime_error(what + ": " + code.message())
    , code_(code)
{
}

std::vector<unsigned char> readWholeFile(const std::filesystem::path& path)
{
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        throw FileIoError(lastError(), "cannot open " + path.string());
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        throw FileIoError(lastError(), "cannot stat " + path.string());
    if (!S_ISREG(info.st_mode))
        throw FileIoError(std::make_error_code(std::errc::invalid_argument), path.string() + " is not a file");

    std::vector<unsigned char> bytes(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(file.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw FileIoError(lastError(), "cannot read " + path.string());
        }
        if (n == 0)
            break; // shrank while reading
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

void writeFileAtomically(const std::filesystem::path& path, std::span<const unsigned char> bytes,
                         const std::function<void(int fd)>& check)
{
    QSaveFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::WriteOnly))
        throw FileIoError(lastError(), "cannot create a file beside " + path.string());
    if (::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0) {
        const auto code = lastError();
        file.cancelWriting();
        throw FileIoError(code, "cannot restrict " + path.string());
    }
    const auto* data = reinterpret_cast<const char*>(bytes.data());
    qint64 done = 0;
    while (done < static_cast<qint64>(bytes.size())) {
        const qint64 n = file.write(data + done, static_cast<qint64>(bytes.size()) - done);
        if (n <= 0) {
            file.cancelWriting();
            throw FileIoError(std::make_error_code(std::errc::io_error),
                              "cannot write " + path.string() + " (" + file.errorString().toStdString() + ")");
        }
        done += n;
    }
    if (!file.flush()) {
        file.cancelWriting();
        throw FileIoError(std::make_error_code(std::errc::io_error), "cannot flush " + path.string());
    }
    if (::fsync(file.handle()) != 0) {
        const auto code = lastError();
        file.cancelWriting();
        throw FileIoError(code, "cannot flush " + path.string());
    }
    if (check) {
        try {
            check(file.handle());
        } catch (...) {
            file.cancelWriting();
            throw;
        }
    }
    if (!file.commit())
        throw FileIoError(std::make_error_code(std::errc::io_error),
                          "cannot replace " + path.string() + " (" + file.errorString().toStdString() + ")");
    syncFolder(path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path());
}

void replaceFile(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (::rename(from.c_str(), to.c_str()) != 0)
        throw FileIoError(lastError(), "cannot replace " + to.string());
    syncFolder(to.parent_path().empty() ? std::filesystem::path(".") : to.parent_path());
}

void createPrivateFolders(const std::filesystem::path& folder)
{
    std::filesystem::path walked;
    for (const auto& part : folder) {
        walked /= part;
        if (::mkdir(walked.c_str(), S_IRWXU) == 0) {
            // mkdir's mode passes through the umask, which may only take
            // bits away; the folder is owner-only as made.
            continue;
        }
        if (errno != EEXIST)
            throw FileIoError(lastError(), "cannot create folder " + walked.string());
        struct stat status {};
        if (::stat(walked.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
            throw FileIoError(std::make_error_code(std::errc::not_a_directory),
                              "cannot create folder " + walked.string());
    }
}

} // namespace karvel::platform
