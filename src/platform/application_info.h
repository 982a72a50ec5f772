#pragma once

namespace karvel::platform {

// The application's title and version numbers, set once for the program.
inline constexpr const char* ApplicationTitle = "KARVEL";
inline constexpr int VersionMajor = 1;
inline constexpr int VersionMinor = 0;
inline constexpr int VersionRevision = 1;

} // namespace karvel::platform
