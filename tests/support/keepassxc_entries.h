// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Entries as KeePassXC writes them in its XML: the five fields, its times
// and auto-type settings, one entry in ten with one earlier version in its
// history. About 1.4 KB an entry, as in a real register: 100,000 of them
// hold 140 MB of XML.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include <sodium.h>

namespace karvel::testing {

template <typename... Parts>
void appendAll(std::string& out, const Parts&... parts)
{
    (out.append(parts), ...);
}

// `write` takes each piece in turn; a protected password is written between
// `protectedOpen` and `protectedClose` (as a database's test writer wants
// it masked, or as an export writes it in clear).
template <typename Write>
void writeKeePassXcEntries(const Write& write, std::size_t count, std::string_view protectedOpen = "",
                           std::string_view protectedClose = "")
{
    std::string out;
    const auto entry = [&](std::size_t i, int depth, int version) {
        const std::string d(static_cast<std::size_t>(depth), '\t');
        unsigned char uuid[16] = {};
        for (std::size_t b = 0; b < 8; ++b)
            uuid[b] = static_cast<unsigned char>(i >> (8 * b));
        uuid[15] = static_cast<unsigned char>(version);
        char uuidText[32];
        sodium_bin2base64(uuidText, sizeof uuidText, uuid, sizeof uuid, sodium_base64_VARIANT_ORIGINAL);
        const std::string n = std::to_string(i);
        const std::string month = std::to_string(1 + version);
        appendAll(out, d, "<Entry>\n", d, "\t<UUID>", uuidText, "</UUID>\n", d, "\t<IconID>0</IconID>\n", d,
                  "\t<ForegroundColor/>\n", d, "\t<BackgroundColor/>\n", d, "\t<OverrideURL/>\n", d, "\t<Tags/>\n", d,
                  "\t<Times>\n");
        for (const char* time : {"LastModificationTime", "CreationTime", "LastAccessTime", "ExpiryTime"})
            appendAll(out, d, "\t\t<", time, ">2025-0", month, "-01T10:00:00Z</", time, ">\n");
        appendAll(out, d, "\t\t<Expires>False</Expires>\n", d, "\t\t<UsageCount>1</UsageCount>\n", d,
                  "\t\t<LocationChanged>2025-01-01T10:00:00Z</LocationChanged>\n", d, "\t</Times>\n");
        const std::pair<const char*, std::string> fields[] = {
            {"Notes",
             "Compte ouvert en " + std::to_string(2000 + i % 25) + ", question secrète : ville natale " + n + "."},
            {"Password", "Mot-de-passe-" + n + "-" + std::to_string(version) + "-é€@"},
            {"Title", "Site numéro " + n},
            {"URL", "https://www.site" + n + ".example.org/connexion"},
            {"UserName", "utilisateur" + n + "@example.org"},
        };
        for (const auto& [key, value] : fields) {
            const bool password = std::string_view(key) == "Password";
            const char* attribute = !password               ? ""
                                    : protectedOpen.empty() ? " ProtectInMemory=\"True\""
                                                            : " Protected=\"True\"";
            appendAll(out, d, "\t<String>\n", d, "\t\t<Key>", key, "</Key>\n", d, "\t\t<Value", attribute, ">");
            if (password)
                appendAll(out, protectedOpen, value, protectedClose);
            else
                out += value;
            appendAll(out, "</Value>\n", d, "\t</String>\n");
        }
        appendAll(out, d, "\t<AutoType>\n", d, "\t\t<Enabled>True</Enabled>\n", d,
                  "\t\t<DataTransferObfuscation>0</DataTransferObfuscation>\n", d, "\t\t<DefaultSequence/>\n", d,
                  "\t</AutoType>\n");
    };
    write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KeePassFile>\n\t<Meta>\n\t\t<Generator>KeePassXC</Generator>\n"
          "\t</Meta>\n\t<Root>\n\t\t<Group>\n\t\t\t<UUID>AAAAAAAAAAAAAAAAAAAAAA==</UUID>\n\t\t\t<Name>Racine</Name>\n");
    for (std::size_t i = 0; i < count; ++i) {
        out.clear();
        entry(i, 3, 1);
        if (i % 10 == 0) {
            out += "\t\t\t\t<History>\n";
            entry(i, 5, 0);
            out += "\t\t\t\t\t</Entry>\n\t\t\t\t</History>\n";
        }
        out += "\t\t\t</Entry>\n";
        write(std::string_view(out));
    }
    write("\t\t</Group>\n\t</Root>\n</KeePassFile>\n");
}

} // namespace karvel::testing
