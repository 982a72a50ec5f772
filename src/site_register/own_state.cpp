// SPDX-License-Identifier: GPL-3.0-or-later
#include "own_state.h"

#include <array>
#include <string>
#include <system_error>

#include <sodium.h>

#include "register_error.h"

namespace karvel {

std::filesystem::path OwnState::fileFor(const std::filesystem::path& dataFolder,
                                        const std::filesystem::path& registerFile)
{
    std::error_code ignored; // a register not there yet is named as given
    std::filesystem::path full = std::filesystem::weakly_canonical(std::filesystem::absolute(registerFile), ignored);
    if (full.empty())
        full = std::filesystem::absolute(registerFile);
    const std::string& name = full.native();
    std::array<unsigned char, 16> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(name.data()), name.size(),
                       nullptr, 0);
    std::array<char, 2 * 16 + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
    return dataFolder / "karvel1" / "own-state" / (std::string(hex.data()) + ".mdb");
}

std::optional<SaveStamp> OwnState::stamp() const
{
    try {
        return saveStampOf(platform::readFileStart(file_, SealedHeader::Size));
    } catch (const platform::FileIoError&) {
        return std::nullopt;
    }
}

platform::StagedFile OwnState::stage(std::span<const unsigned char> written) const
{
    try {
        platform::createPrivateFolders(file_.parent_path());
        return platform::StagedFile(file_, written);
    } catch (const platform::FileIoError& error) {
        throw SaveFailed(file_, error.what());
    }
}

void OwnState::forget() const
{
    std::error_code code;
    std::filesystem::remove(file_, code);
    if (code)
        throw SaveFailed(file_, code.message());
}

} // namespace karvel
