// SPDX-License-Identifier: GPL-3.0-or-later
// The register's work from the command line, for scripts (and to time it
// from outside against other tools). The master password comes on standard
// input; the program itself has no command line.
//
//   karvel-register-tool create FILE N [OPSLIMIT MEMLIMIT]   N generated records
//   karvel-register-tool list FILE                            every site name
//   karvel-register-tool add FILE                             one generated record, saved
//   karvel-register-tool import FILE REGISTER                 an export, in one save
//   karvel-register-tool export csv|xml REGISTER FILE         the register, in clear
#include <cstdio>
#include <iostream>
#include <string>

#include <sodium.h>

#include "register_tool/generated_sites.h"
#include "site_register/register_error.h"
#include "site_register/site_export.h"
#include "site_register/site_import.h"
#include "site_register/site_register.h"

using namespace karvel;

namespace {

SecureBytes readPassword()
{
    std::string line;
    std::getline(std::cin, line);
    SecureBytes password = SecureBytes::copyOf(line);
    sodium_memzero(line.data(), line.size());
    return password;
}

int usage()
{
    std::cerr << "usage: karvel-register-tool create FILE N [OPSLIMIT MEMLIMIT] | list FILE | add FILE\n"
                 "       karvel-register-tool import FILE REGISTER | export csv|xml REGISTER FILE\n"
                 "(the master password on standard input)\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    const std::string command = argv[1];
    const std::filesystem::path file = argv[2];
    try {
        initialiseSodium();
        if (command == "create" && (argc == 4 || argc == 6)) {
            KdfParams kdf
                = argc == 6 ? KdfParams::fresh(std::stoull(argv[4]), std::stoull(argv[5])) : KdfParams::fresh();
            SiteRegister reg = SiteRegister::create(file, readPassword(), kdf);
            const auto sites = register_tool::generatedSites(std::stoull(argv[3]));
            reg.addMany(sites);
            return 0;
        }
        if (command == "list" && argc == 3) {
            const SiteRegister reg = LockedRegister::read(file).unlock(readPassword());
            std::string out;
            reg.table().visitSites([&out](std::string_view site) {
                out += site;
                out += '\n';
            });
            std::fwrite(out.data(), 1, out.size(), stdout);
            return 0;
        }
        if (command == "add" && argc == 3) {
            SiteRegister reg = LockedRegister::read(file).unlock(readPassword());
            reg.add(register_tool::generatedSites(1, static_cast<unsigned>(reg.table().count()))[0]);
            return 0;
        }
        if (command == "import" && argc == 4) {
            // import FILE REGISTER: every record of the export, in one save;
            // none, and the register is not written.
            ImportedRecords imported;
            try {
                imported = readImportFile(argv[2]);
            } catch (const ImportError& error) {
                std::cerr << "karvel-register-tool: " << argv[2];
                if (error.line() > 0)
                    std::cerr << ':' << error.line();
                std::cerr << ": " << error.what() << "; nothing imported\n";
                return 1;
            } catch (const std::bad_alloc&) {
                std::cerr << "karvel-register-tool: " << argv[2] << ": out of memory; nothing imported\n";
                return 1;
            }
            if (imported.records.empty()) {
                std::cout << "0 records imported: " << argv[2] << " holds none\n";
                return 0;
            }
            SiteRegister reg = LockedRegister::read(argv[3]).unlock(readPassword());
            reg.addMany(imported.records);
            std::cout << imported.records.size() << " records imported\n";
            return 0;
        }
        if (command == "export" && argc == 5) {
            const std::string format = argv[2];
            if (format != "csv" && format != "xml")
                return usage();
            const SiteRegister reg = LockedRegister::read(argv[3]).unlock(readPassword());
            exportToFile(reg.table(), format == "xml" ? ExportFormat::KeePassXml : ExportFormat::KeePassXcCsv, argv[4]);
            return 0;
        }
        return usage();
    } catch (const std::exception& error) {
        std::cerr << "karvel-register-tool: " << error.what() << '\n';
        return 1;
    }
}
