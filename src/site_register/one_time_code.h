// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "secure_bytes.h"

namespace karvel {

// What a time-based one-time code is made from (RFC 6238): the shared
// secret, the hash, the number of digits and the time step.
struct TotpSettings {
    enum class Hash { Sha1, Sha256, Sha512 };
    SecureBytes secret;
    Hash hash = Hash::Sha1;
    int digits = 6;
    std::chrono::seconds period{30};
};

// A one-time code's settings that cannot be used, and why.
class OneTimeCodeError : public std::runtime_error {
public:
    enum class Problem {
        NotTimeBased, // an otpauth:// address of another kind (hotp)
        BadAddress, // an otpauth:// address that does not parse
        NoSecret,
        BadSecret, // not base32
        UnknownHash,
        BadDigits, // other than 6 to 8
        BadPeriod, // not a whole number of seconds from 1 to a day
    };
    OneTimeCodeError(Problem problem, const std::string& what)
        : std::runtime_error(what)
        , problem_(problem)
    {
    }
    Problem problem() const noexcept { return problem_; }

private:
    Problem problem_;
};

// The one-time code settings that a record's notes hold: an
// otpauth://totp/... address anywhere in them, else a line "TOTP : SECRET"
// as the imports write a bare base32 secret. None when the notes hold
// neither; OneTimeCodeError when they hold one that cannot be used.
std::optional<TotpSettings> oneTimeCodeIn(std::string_view notes);

// Whether `a` and `b` give the same code at every time.
bool sameCodes(const TotpSettings& a, const TotpSettings& b) noexcept;

// The otpauth://totp/ address of `settings`, labelled with the record's
// site and user name, as a KeePass database keeps it in its "otp" field:
// oneTimeCodeIn() reads the same settings back from it. It holds the
// secret: wipe it once written.
std::string otpAddress(const TotpSettings& settings, std::string_view site, std::string_view user);

// The code at `now`, its digits as text.
std::string oneTimeCode(const TotpSettings& settings, std::chrono::sys_seconds now);

} // namespace karvel
