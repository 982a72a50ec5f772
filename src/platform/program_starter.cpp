// SPDX-License-Identifier: GPL-3.0-or-later
#include "program_starter.h"

#include <algorithm>
#include <filesystem>

#include <unistd.h>

#include <QProcess>
#include <QString>

namespace karvel::platform {

// Maps Windows-shaped paths to local ones by swapping every backslash for a slash, so "bin\\tool"
// becomes "bin/tool". These local paths are then used to start a program detached or to test for a
// plain file.
std::string localPath(const std::string& windowsShapedPath)
{
    std::string path = windowsShapedPath;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

void DetachedProgramStarter::start(const std::string& path, int /*windowStyle*/)
{
    const std::string local = localPath(path);
    std::error_code code;
    // An embedded NUL would cut the path short once it is passed on as a C string.
    if (local.empty() || local.find('\0') != std::string::npos)
        throw StartError("no program to start");
    // With an error code, is_regular_file returns false instead of throwing. access() then checks
    // that the real user may execute the file. The windowStyle argument plays no part.
    if (!std::filesystem::is_regular_file(local, code) || ::access(local.c_str(), X_OK) != 0)
        throw StartError("not a program: " + local);
    // No shell and no arguments: the path is the program, nothing else.
    if (!QProcess::startDetached(QString::fromStdString(local), {}))
        throw StartError("cannot start " + local);
}

std::string findPlainFile(const std::string& path)
{
    const std::string local = localPath(path);
    // Here the NUL check throws, unlike start(), which reports it as a StartError.
    if (local.find('\0') != std::string::npos)
        throw std::invalid_argument("a path with a NUL character");
    const std::filesystem::path file(local);
    std::string name = file.filename().string();
    std::error_code code;
    // The name is empty for a path ending in a slash, and a leading dot marks a hidden file. In
    // either case the empty text is returned.
    if (name.empty() || name.front() == '.' || !std::filesystem::is_regular_file(file, code))
        return {};
    return name;
}

} // namespace karvel::platform
