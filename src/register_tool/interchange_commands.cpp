// SPDX-License-Identifier: GPL-3.0-or-later
// The register to and from other tools' exports.
#include <iostream>
#include <string>

#include "commands.h"
#include "register_access.h"
#include "site_register/site_export.h"
#include "site_register/site_import.h"
#include "tool_error.h"

namespace karvel::register_tool {

int importRecords(Arguments arguments)
{
    if (arguments.size() != 2)
        throw ToolError("import takes EXPORT REGISTER");
    const std::string& source = arguments[0];
    // Every record of the export in one save; none, and the register is not
    // written.
    ImportedRecords imported;
    try {
        imported = readImportFile(source);
    } catch (const ImportError& error) {
        std::cerr << "karvel-register-tool: " << source;
        if (error.line() > 0)
            std::cerr << ':' << error.line();
        std::cerr << ": " << error.what() << "; nothing imported\n";
        return 1;
    } catch (const std::bad_alloc&) {
        std::cerr << "karvel-register-tool: " << source << ": out of memory; nothing imported\n";
        return 1;
    }
    if (imported.records.empty()) {
        std::cout << "0 records imported: " << source << " holds none\n";
        return 0;
    }
    SiteRegister reg = openRegister(arguments[1]);
    reg.addMany(imported.records);
    sayOwnStateTakenBack(reg);
    std::cout << imported.records.size() << " records imported\n";
    return 0;
}

int exportRecords(Arguments arguments)
{
    if (arguments.size() != 3 || (arguments[0] != "csv" && arguments[0] != "xml"))
        throw ToolError("export takes csv|xml REGISTER FILE");
    const SiteRegister reg = openRegister(arguments[1]);
    exportToFile(reg.table(), arguments[0] == "xml" ? ExportFormat::KeePassXml : ExportFormat::KeePassXcCsv,
                 arguments[2]);
    return 0;
}

} // namespace karvel::register_tool
