// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>
#include <string>

namespace karvel::platform {

class StartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Paths that come from Windows-shaped values name folders with backslashes;
// the file system wants slashes. Every such path passes here first.
std::string localPath(const std::string& windowsShapedPath);

// Starting a program by its path, as a process of its own, without a shell
// and without arguments; returns as soon as it runs. Throws StartError when
// it cannot be started (empty path, no such file, not a program).
class ProgramStarter {
public:
    static constexpr int NormalFocus = 1; // window style: a normal window that takes the focus
    virtual ~ProgramStarter() = default;
    virtual void start(const std::string& path, int windowStyle) = 0;
};

class DetachedProgramStarter : public ProgramStarter {
public:
    void start(const std::string& path, int windowStyle) override;
};

// Testing for a file with an attribute mask of 0: a plain file only (no
// folder, no hidden file). Returns the file's name, or the empty text.
// Throws std::invalid_argument for a path the file system rejects.
std::string findPlainFile(const std::string& path);

} // namespace karvel::platform
