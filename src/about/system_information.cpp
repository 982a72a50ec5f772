// SPDX-License-Identifier: GPL-3.0-or-later
// "Infos système...": where the system-information program is, as the
// machine's store names it, and starting it; or a message that it is not
// available.
#include "system_information.h"

#include <cstdio>
#include <stdexcept>

#include "about_box.h"
#include "platform/program_starter.h"

namespace karvel::about {

namespace {

// What the store's entry for the program is read into: a longer value is
// not read at all.
constexpr std::size_t LongestValue = 1024;

// "&h" and hexadecimal digits, as the platform's default formatting writes
// them: the number in decimal. Anything else stays as it is.
std::string formatValue(const std::string& text)
{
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

std::optional<std::string> storeText(const StoreEntries& store, const std::string& key, const std::string& name)
{
    const std::optional<StoreFile::Value> value = store.value(key, name);
    if (!value || value->data.size() > LongestValue)
        return std::nullopt;
    const std::vector<unsigned char>& data = value->data;
    if (data.empty())
        throw std::invalid_argument("a store value of 0 bytes");
    const std::size_t length = data.back() == 0 ? data.size() - 1 : data.size();
    std::string text;
    switch (value->kind) {
    case StoreFile::Kind::Text: text.assign(reinterpret_cast<const char*>(data.data()), length); break;
    case StoreFile::Kind::Number:
        for (std::size_t i = length; i-- > 0;) {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02X", data[i]);
            text += digits;
        }
        text = formatValue("&h" + text);
        break;
    default: break; // read, but no text
    }
    return text;
}

std::optional<std::string> systemInformationProgram(const StoreEntries& store)
{
    // The program itself, taken as it is named...
    if (auto program = storeText(store, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "PATH"))
        return program;
    // ...else the folder of the shared tools, where it must be.
    const std::optional<std::string> folder
        = storeText(store, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools Location", "MSINFO");
    if (!folder || platform::findPlainFile(*folder + "\\MSINFO32.EXE").empty())
        return std::nullopt;
    return *folder + "\\MSINFO32.EXE";
}

void AboutBox::startSystemInformation()
{
    try {
        if (const std::optional<std::string> program = systemInformationProgram(services_.store)) {
            services_.programs.start(*program, platform::ProgramStarter::NormalFocus);
            return;
        }
    } catch (const std::exception&) {
    }
    services_.messages.show(tr("Les informations système ne sont pas disponibles actuellement"),
                            platform::MsgBox::OkOnly, QString());
}

} // namespace karvel::about
