// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The composite key of a KeePass database: its password, its key file, or
// both, as every KeePass-format program combines them.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "secure_bytes.h"

namespace karvel::kdbx {

// The 32 bytes a key file adds to the key, by the kind of file it is: an
// XML key file (version 1.0, its key in base64; version 2.0, in hexadecimal
// with the first bytes of its hash to check it), 32 bytes taken as they
// are, 64 hexadecimal digits, or any other file, hashed. Throws
// KdbxError(BadKeyFile) for an XML key file that fails its own check.
SecureBytes keyFileKey(std::span<const unsigned char> file);

// Any file may be a key file, but one this large is no one's: refused
// before it is read, so that a wrong choice cannot fill the memory.
inline constexpr std::uintmax_t MaxKeyFileBytes = std::uintmax_t(64) << 20;

// keyFileKey() of the key file under `path`, read whole from one
// descriptor (no link followed, no wait on a pipe) and wiped once hashed.
// Throws platform::FileIoError (FileTooLarge beyond MaxKeyFileBytes,
// NotAPlainFile, FileChangedWhileRead) or KdbxError(BadKeyFile).
SecureBytes readKeyFile(const std::filesystem::path& path);

// SHA-256 of the password's SHA-256, then of the key file's key: either
// part may be missing (an empty password is a part; no password is none).
SecureBytes compositeKey(const std::optional<SecureBytes>& password, const std::optional<SecureBytes>& keyFile);

// SHA-256 of `first` then `second`: every step from the password to the
// key that opens the database hashes this way.
SecureBytes sha256(std::span<const unsigned char> first, std::span<const unsigned char> second = {});

} // namespace karvel::kdbx
