// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace karvel::platform {

// The application's title and version numbers (the build's project version).
inline constexpr const char* ApplicationTitle = "KARVEL";
inline constexpr int VersionMajor = KARVEL_VERSION_MAJOR;
inline constexpr int VersionMinor = KARVEL_VERSION_MINOR;
inline constexpr int VersionRevision = KARVEL_VERSION_REVISION;

} // namespace karvel::platform
