// SPDX-License-Identifier: GPL-3.0-or-later
#include "password_generator.h"

#include <sodium.h>

namespace karvel {

std::string generatePassword(std::size_t length)
{
    std::string password(length, '\0');
    for (char& c : password)
        c = PasswordAlphabet[randombytes_uniform(static_cast<std::uint32_t>(PasswordAlphabet.size()))];
    return password;
}

} // namespace karvel
