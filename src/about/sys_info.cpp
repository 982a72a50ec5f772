// SPDX-License-Identifier: GPL-3.0-or-later
// "Infos système...": the system-information tool found through two registry
// entries, or a message that it is not available.
#include <array>
#include <cstdio>
#include <stdexcept>

#include "about_box.h"

namespace karvel::about {

namespace {

constexpr std::uint32_t KeyAccess = 0x0002003F; // READ_CONTROL and every KEY_* right up to KEY_CREATE_LINK
// Room of the stack buffer a value is read into; it goes to the query in `size`, and afterwards
// `size` is read as the value's byte count.
constexpr std::uint32_t BufferBytes = 1024;

// "&h" and hexadecimal digits, as the platform's default formatting writes
// them: the number in decimal. Anything else stays as it is.
std::string formatValue(const std::string& text)
{
    // Only "&h" or "&H" followed by 1 to 16 digits is converted, so the number fits in 64 bits;
    // "&h2A" gives "42", while "&h" alone or "&hZZ" comes back unchanged.
    if (text.size() < 3 || text.size() > 2 + 16 || (text.compare(0, 2, "&h") != 0 && text.compare(0, 2, "&H") != 0))
        return text;
    unsigned long long number = 0;
    for (std::size_t i = 2; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return text;
        number = number * 16 + static_cast<unsigned long long>(digit);
    }
    return std::to_string(number);
}

} // namespace

int AboutBox::GetKeyValue(platform::HKEY& KeyRoot, std::string& KeyName, std::string& SubKeyRef, std::string& KeyVal)
{
    platform::Registry& registry = services_.registry;
    platform::HKEY hKey = 0;
    // Every failure clears KeyVal and returns 0, which the caller tests as "not found".
    const auto failureExit = [&] {
        KeyVal.clear();
        registry.RegCloseKey(hKey);
        return 0;
    };
    if (registry.RegOpenKeyExA(KeyRoot, KeyName, 0, KeyAccess, &hKey) != platform::ERROR_SUCCESS)
        return failureExit();

    std::array<unsigned char, BufferBytes> buffer{};
    std::uint32_t size = BufferBytes;
    std::uint32_t type = 0;
    if (registry.RegQueryValueExA(hKey, SubKeyRef, nullptr, &type, buffer.data(), &size) != platform::ERROR_SUCCESS)
        return failureExit();

    // A value of no bytes has no last byte to inspect, so it is thrown as an error, after the key
    // is closed; the caller's catch turns it into the unavailable message.
    if (size == 0) {
        registry.RegCloseKey(hKey);
        throw std::invalid_argument("a registry value of 0 bytes");
    }
    // One trailing NUL is dropped, whatever the type.
    const std::size_t length = buffer[size - 1] == 0 ? size - 1 : size;

    switch (type) {
    case platform::REG_SZ: KeyVal.assign(reinterpret_cast<const char*>(buffer.data()), length); break;
    case platform::REG_DWORD: {
        // Bytes go out highest address first, two hex digits each, so 2A 00 00 00 (already trimmed
        // to three bytes as if the last were a NUL) gives "&h00002A" and then "42".
        for (std::size_t i = length; i-- > 0;) {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02X", buffer[i]);
            KeyVal += digits;
        }
        KeyVal = formatValue("&h" + KeyVal);
        break;
    }
    default: break; // read, but not converted
    }
    registry.RegCloseKey(hKey);
    // Success is -1, failure 0.
    return -1;
}

void AboutBox::startSystemInformation()
{
    try {
        std::string Path;
        platform::HKEY root = platform::HKEY_LOCAL_MACHINE;
        std::string key = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
        std::string value = "PATH";
        // The first entry names the program itself and is started as read; only the fallback
        // folder is checked for MSINFO32.EXE.
        if (GetKeyValue(root, key, value, Path) == 0) {
            key = "SOFTWARE\\Microsoft\\Shared Tools Location";
            value = "MSINFO";
            if (GetKeyValue(root, key, value, Path) == 0)
                throw std::runtime_error("no system-information tool registered");
            if (platform::findPlainFile(Path + "\\MSINFO32.EXE").empty())
                throw std::runtime_error("no system-information tool in its folder");
            Path += "\\MSINFO32.EXE";
        }
        // Any exception from the lookups or from starting the program falls through to the message
        // below.
        services_.programs.start(Path, platform::ProgramStarter::NormalFocus);
        return;
    } catch (const std::exception&) {
    }
    services_.messages.show(tr("Les informations système ne sont pas disponibles actuellement"),
                            platform::MsgBox::OkOnly, QString());
}

} // namespace karvel::about
