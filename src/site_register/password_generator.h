// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace karvel {

// Letters, digits and a few signs that web forms accept.
inline constexpr std::string_view PasswordAlphabet
    = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.!@#%+=";
inline constexpr std::size_t GeneratedPasswordLength = 20;

// A password drawn uniformly from the alphabet by libsodium's generator
// (about 123 bits for 20 characters).
std::string generatePassword(std::size_t length = GeneratedPasswordLength);

} // namespace karvel
