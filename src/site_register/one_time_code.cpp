// SPDX-License-Identifier: GPL-3.0-or-later
#include "one_time_code.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <memory>

#include <liboath/oath.h>
#include <sodium.h>

#include "platform/text.h"

namespace karvel {

namespace {

using Problem = OneTimeCodeError::Problem;
using platform::hexDigitValue;
using platform::sameIgnoringAsciiCase;

constexpr std::string_view AddressStart = "otpauth://";
constexpr std::string_view SecretLine = "TOTP : ";

// Where an otpauth:// address starts in the notes, matched whatever the case.
std::optional<std::size_t> addressAt(std::string_view notes)
{
    for (std::size_t at = 0; at + AddressStart.size() <= notes.size(); ++at)
        if (sameIgnoringAsciiCase(notes.substr(at, AddressStart.size()), AddressStart))
            return at;
    return std::nullopt;
}

// A line "TOTP : VALUE", as the imports write a TOTP column.
std::optional<std::string_view> secretLine(std::string_view notes)
{
    // start may equal notes.size(), so a trailing empty line is looked at; e.g. for "a\n" the
    // lines "a" and "" are tried, and start then becomes 3 and the loop ends.
    std::size_t start = 0;
    while (start <= notes.size()) {
        const std::size_t end = std::min(notes.find('\n', start), notes.size());
        std::string_view line = notes.substr(start, end - start);
        // Lines ending in CRLF are matched by dropping the carriage return.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Unlike the address, the prefix must match exactly, case and spaces included; the first
        // such line wins, and its value keeps any trailing spaces, which decodedSecret drops.
        if (line.starts_with(SecretLine))
            return line.substr(SecretLine.size());
        start = end + 1;
    }
    return std::nullopt;
}

// A parameter's value with its %XX escapes undone.
std::string unescaped(std::string_view value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%') {
            // Both digits must be there: "%4" at the end of the value, or "%G1", throws instead of
            // passing the percent sign through.
            const int high = i + 1 < value.size() ? hexDigitValue(value[i + 1]) : -1;
            const int low = i + 2 < value.size() ? hexDigitValue(value[i + 2]) : -1;
            if (high < 0 || low < 0)
                throw OneTimeCodeError(Problem::BadAddress, "a % escape that is not two hex digits");
            // E.g. "%2B" gives 2*16+11 = 43, a literal '+', while a bare '+' becomes a space, as
            // form encoding writes it.
            out += static_cast<char>(high * 16 + low);
            // Skips the two hex digits; the loop's own increment then steps past the second.
            i += 2;
        } else if (value[i] == '+') {
            out += ' ';
        } else {
            out += value[i];
        }
    }
    return out;
}

// Every byte but the unreserved ones as %XX: no space, quote or '+' that a
// reader of the address would stop at or take for a space.
std::string escaped(std::string_view text)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Only the unreserved characters pass; every other byte, including each byte of a UTF-8
        // sequence, is escaped, so "a:b" becomes "a%3Ab" and cannot be mistaken for the label's
        // own colon.
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '.'
            || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += Hex[byte >> 4];
            out += Hex[byte & 0xF];
        }
    }
    return out;
}

SecureBytes decodedSecret(std::string_view base32)
{
    std::string text(base32);
    while (!text.empty() && (text.back() == '=' || text.back() == ' '))
        text.pop_back(); // liboath pads by itself, and refuses padding that is not needed
    if (text.empty())
        throw OneTimeCodeError(Problem::NoSecret, "no secret");
    char* bytes = nullptr;
    std::size_t size = 0;
    const int rc = oath_base32_decode(text.data(), text.size(), &bytes, &size);
    // Ownership is taken before anything can throw, so liboath's buffer is freed on every path.
    const std::unique_ptr<char, decltype(&std::free)> owned(bytes, &std::free);
    // The text copy of the secret is wiped whether or not decoding worked.
    sodium_memzero(text.data(), text.size());
    // A secret that decodes to no bytes is refused too: a code cannot be made from nothing.
    if (rc != OATH_OK || size == 0)
        throw OneTimeCodeError(Problem::BadSecret, "the secret is not base32");
    SecureBytes secret(size);
    std::copy_n(bytes, size, secret.data());
    // The decoded bytes are wiped here, before owned frees them at the end of the scope.
    sodium_memzero(bytes, size);
    return secret;
}

int wholeNumber(std::string_view text, int lowest, int highest, Problem problem)
{
    int value = 0;
    // The whole text must be the number: "6 " or "7x" is refused, "08" gives 8, and a value
    // outside [lowest, highest] throws with the problem given.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < lowest || value > highest)
        throw OneTimeCodeError(problem, "'" + std::string(text) + "' is out of range");
    return value;
}

// otpauth://totp/LABEL?secret=...&algorithm=...&digits=...&period=...
TotpSettings fromAddress(std::string_view address)
{
    // Only the prefix's length is removed: the caller found it whatever its case.
    address.remove_prefix(AddressStart.size());
    const std::size_t slash = address.find('/');
    const std::string_view kind = address.substr(0, slash);
    if (!sameIgnoringAsciiCase(kind, "totp"))
        throw OneTimeCodeError(Problem::NotTimeBased, "an otpauth:// address of kind '" + std::string(kind) + "'");
    const std::size_t question = address.find('?');
    // The label between the slash and the '?' is not read.
    if (slash == std::string_view::npos || question == std::string_view::npos)
        throw OneTimeCodeError(Problem::NoSecret, "an otpauth:// address without parameters");
    TotpSettings settings;
    bool secretSeen = false;
    std::string_view parameters = address.substr(question + 1);
    while (!parameters.empty()) {
        const std::size_t amp = parameters.find('&');
        const std::string_view parameter = parameters.substr(0, amp);
        // A parameter without '=' gets an empty value; empty pieces from "&&" and names such as
        // issuer are passed over.
        parameters = amp == std::string_view::npos ? std::string_view() : parameters.substr(amp + 1);
        const std::size_t equals = parameter.find('=');
        const std::string_view name = parameter.substr(0, equals);
        // Every value is unescaped before its name is looked at, so a bad escape in a parameter
        // that is otherwise ignored still throws BadAddress.
        const std::string value
            = equals == std::string_view::npos ? std::string() : unescaped(parameter.substr(equals + 1));
        if (sameIgnoringAsciiCase(name, "secret")) {
            // When a parameter repeats, the last one wins, but each secret given is decoded and
            // must be valid.
            settings.secret = decodedSecret(value);
            secretSeen = true;
        } else if (sameIgnoringAsciiCase(name, "algorithm")) {
            if (sameIgnoringAsciiCase(value, "SHA1"))
                settings.hash = TotpSettings::Hash::Sha1;
            else if (sameIgnoringAsciiCase(value, "SHA256"))
                settings.hash = TotpSettings::Hash::Sha256;
            else if (sameIgnoringAsciiCase(value, "SHA512"))
                settings.hash = TotpSettings::Hash::Sha512;
            else
                throw OneTimeCodeError(Problem::UnknownHash, "unknown algorithm '" + value + "'");
        } else if (sameIgnoringAsciiCase(name, "digits")) {
            settings.digits = wholeNumber(value, 6, 8, Problem::BadDigits);
        } else if (sameIgnoringAsciiCase(name, "period")) {
            // From one second to a day, 86400 seconds.
            settings.period = std::chrono::seconds(wholeNumber(value, 1, 24 * 60 * 60, Problem::BadPeriod));
        }
    }
    // What is not given keeps the defaults (SHA1, 6 digits, 30 seconds); only the secret is
    // required.
    if (!secretSeen)
        throw OneTimeCodeError(Problem::NoSecret, "an otpauth:// address without a secret");
    return settings;
}

} // namespace

std::optional<TotpSettings> oneTimeCodeIn(std::string_view notes)
{
    if (const auto at = addressAt(notes)) {
        std::string_view address = notes.substr(*at);
        address = address.substr(0, address.find_first_of(" \t\r\n\"'<>"));
        return fromAddress(address);
    }
    if (const auto secret = secretLine(notes)) {
        TotpSettings settings;
        // A bare secret takes the defaults for hash, digits and period.
        settings.secret = decodedSecret(*secret);
        return settings;
    }
    return std::nullopt;
}

bool sameCodes(const TotpSettings& a, const TotpSettings& b) noexcept
{
    // Equal secrets with a different period, hash or digit count give different codes, so all four
    // must match.
    return a.secret.sameAs(b.secret) && a.hash == b.hash && a.digits == b.digits && a.period == b.period;
}

std::string otpAddress(const TotpSettings& settings, std::string_view site, std::string_view user)
{
    char* base32 = nullptr;
    std::size_t size = 0;
    const int rc = oath_base32_encode(reinterpret_cast<const char*>(settings.secret.data()), settings.secret.size(),
                                      &base32, &size);
    // liboath's buffer is owned before the result is checked, so it is freed on the throwing path
    // too.
    const std::unique_ptr<char, decltype(&std::free)> owned(base32, &std::free);
    if (rc != OATH_OK)
        throw std::runtime_error(std::string("liboath: ") + oath_strerror(rc));
    std::string_view secret(base32, size);
    while (!secret.empty() && secret.back() == '=')
        secret.remove_suffix(1); // authenticator apps write it unpadded, and some refuse padding
    // Written as KeePassXC writes it, the label "site:user", which it shows.
    const std::string label = escaped(site.empty() ? "KARVEL" : site);
    std::string address = "otpauth://totp/" + label + ':' + escaped(user.empty() ? "none" : user) + "?secret=";
    address += secret;
    address += "&period=" + std::to_string(settings.period.count()) + "&digits=" + std::to_string(settings.digits)
               + "&issuer=" + label;
    // SHA1 is left out: fromAddress, like the default of TotpSettings, takes a missing algorithm
    // as SHA1.
    if (settings.hash == TotpSettings::Hash::Sha256)
        address += "&algorithm=SHA256";
    else if (settings.hash == TotpSettings::Hash::Sha512)
        address += "&algorithm=SHA512";
    // The base32 copy is wiped before owned frees it; the address returned still holds the secret.
    sodium_memzero(base32, size);
    return address;
}

std::string oneTimeCode(const TotpSettings& settings, std::chrono::sys_seconds now)
{
    // oath_init runs once, on the first call; its result is kept, so a failed start is reported on
    // every call after it.
    static const int started = oath_init();
    if (started != OATH_OK)
        throw std::runtime_error("liboath did not start");
    // Flags of 0 select HMAC-SHA1.
    const int flags = settings.hash == TotpSettings::Hash::Sha256   ? OATH_TOTP_HMAC_SHA256
                      : settings.hash == TotpSettings::Hash::Sha512 ? OATH_TOTP_HMAC_SHA512
                                                                    : 0;
    // Room for up to 8 digits and the terminating NUL.
    char code[16] = {};
    const auto seconds = now.time_since_epoch().count();
    // A start offset of 0 counts time steps from the Unix epoch: e.g. 59 seconds with a 30-second
    // period is step 1.
    const int rc = oath_totp_generate2(reinterpret_cast<const char*>(settings.secret.data()), settings.secret.size(),
                                       static_cast<time_t>(seconds), static_cast<unsigned>(settings.period.count()), 0,
                                       static_cast<unsigned>(settings.digits), flags, code);
    if (rc != OATH_OK)
        throw std::runtime_error(std::string("liboath: ") + oath_strerror(rc));
    return code;
}

} // namespace karvel
