// SPDX-License-Identifier: GPL-3.0-or-later
// The register's work from the command line, for scripts (and to time it
// from outside against other tools). The master password comes on standard
// input. Every command that writes is one save under the register's lock,
// like the window's.
#include <algorithm>
#include <array>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "platform/process_hardening.h"
#include "site_register/master_key.h"
#include "site_register/register_error.h"
#include "tool_error.h"

using namespace karvel;
using namespace karvel::register_tool;

namespace {

struct Command {
    std::string_view name;
    int (*run)(Arguments);
};

constexpr std::array<Command, 8> commands{{
    {"create", createRegister},
    {"list", listRecords},
    {"add", addRecord},
    {"edit", editRecord},
    {"remove", removeRecord},
    {"import", importRecords},
    {"export", exportRecords},
    {"merge", mergeRegisters},
}};

constexpr std::string_view usage
    = "usage: karvel-register-tool create FILE N [OPSLIMIT MEMLIMIT]\n"
      "       karvel-register-tool list [--ids] FILE\n"
      "       karvel-register-tool add FILE [field=value...]\n"
      "       karvel-register-tool edit FILE ID field=value...\n"
      "       karvel-register-tool remove FILE ID\n"
      "       karvel-register-tool import [--key-file KEYFILE] [--no-password] FILE REGISTER\n"
      "       karvel-register-tool export csv|xml|kdbx REGISTER FILE\n"
      "       karvel-register-tool merge REGISTER OTHER...\n"
      "fields: site adresse Nom Passe notes; the master password on standard input,\n"
      "Passe=- reads the password from the line after it; import of a KeePass\n"
      "database (.kdbx) reads its password from that line too, but with --no-password;\n"
      "export kdbx reads the new database's password from that line\n";

} // namespace

int main(int argc, char** argv)
{
    // The master password and the records pass through this process's
    // memory as they do through the window's.
    karvel::platform::disableCoreDumps();
    if (argc < 2) {
        std::cerr << usage;
        return 1;
    }
    const std::string_view name = argv[1];
    const auto command = std::ranges::find(commands, name, &Command::name);
    if (command == commands.end()) {
        std::cerr << "karvel-register-tool: unknown command '" << name << "'\n" << usage;
        return 1;
    }
    const std::vector<std::string> arguments(argv + 2, argv + argc);
    try {
        initialiseSodium();
        return command->run(arguments);
    } catch (const ToolError& error) {
        std::cerr << "karvel-register-tool: " << error.what() << '\n';
    } catch (const RegisterFileError& error) {
        std::cerr << "karvel-register-tool: " << error.path().string() << ": " << error.what() << '\n';
    } catch (const std::exception& error) {
        std::cerr << "karvel-register-tool: " << error.what() << '\n';
    }
    return 1;
}
