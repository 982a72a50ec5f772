// SPDX-License-Identifier: GPL-3.0-or-later
// The register to and from other tools' exports and KeePass databases.
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "password_input.h"
#include "platform/file_io.h"
#include "register_access.h"
#include "site_register/kdbx_content.h"
#include "site_register/kdbx_key.h"
#include "site_register/kdbx_writer.h"
#include "site_register/site_export.h"
#include "site_register/site_import.h"
#include "tool_error.h"

namespace karvel::register_tool {

namespace {

constexpr const char* ImportUsage = "import takes [--key-file KEYFILE] [--no-password] FILE REGISTER";

// What the options say of a KeePass database's key.
struct KeyOptions {
    std::optional<std::string> keyFile;
    bool noPassword = false;
};

int importFailed(const std::string& source, const ImportError& error)
{
    std::cerr << "karvel-register-tool: " << source;
    if (error.line() > 0)
        std::cerr << ':' << error.line();
    std::cerr << ": " << error.what() << "; nothing imported\n";
    return 1;
}

int outOfMemory(const std::string& source)
{
    std::cerr << "karvel-register-tool: " << source << ": out of memory; nothing imported\n";
    return 1;
}

// Says what the import leaves out; true when it brings no record, and the
// register is not to be written.
bool bringsNothing(const ImportedRecords& imported, const std::string& source)
{
    if (imported.attachments > 0)
        std::cerr << "karvel-register-tool: " << source << ": " << imported.attachments
                  << " attachment(s) left out: a record has no field for files\n";
    if (!imported.records.empty())
        return false;
    std::cout << "0 records imported: " << source << " holds none\n";
    return true;
}

// Every record read, in one save.
void addAll(SiteRegister& reg, const ImportedRecords& imported)
{
    reg.addMany(imported.records);
    sayOwnStateTakenBack(reg);
    std::cout << imported.records.size() << " records imported\n";
}

// Standard input holds the register's master password, then the database's
// password unless the key has none. The register is opened before the
// database's key derivation, which may take long: a wrong master password is
// told at once.
int importDatabase(const std::string& source, const std::string& registerFile, const KeyOptions& options)
{
    const SecureBytes master = readPassword();
    std::optional<SecureBytes> password;
    if (!options.noPassword)
        password = readRequiredPassword("the database " + source);
    SiteRegister opened = openRegister(registerFile, master);
    ImportedRecords imported;
    try {
        std::optional<SecureBytes> keyFile;
        if (options.keyFile)
            keyFile = kdbx::readKeyFile(*options.keyFile);
        const std::vector<unsigned char> database = kdbx::readKdbxFile(source);
        imported = kdbx::readKdbx(database, kdbx::compositeKey(password, keyFile));
    } catch (const kdbx::KdbxError& error) {
        if (error.problem() == kdbx::KdbxError::Problem::BadKeyFile)
            std::cerr << "karvel-register-tool: " << *options.keyFile << ": " << error.what() << "; nothing imported\n";
        else if (error.problem() == kdbx::KdbxError::Problem::WrongKey)
            std::cerr << "karvel-register-tool: " << source << ": wrong password or key file; nothing imported\n";
        else
            std::cerr << "karvel-register-tool: " << source << ": " << error.what() << "; nothing imported\n";
        return 1;
    } catch (const platform::FileIoError& error) {
        // The key file's: the database's own come as ImportError.
        std::cerr << "karvel-register-tool: " << *options.keyFile << ": " << error.what() << "; nothing imported\n";
        return 1;
    } catch (const ImportError& error) {
        return importFailed(source, error);
    } catch (const std::bad_alloc&) {
        return outOfMemory(source);
    }
    if (!bringsNothing(imported, source))
        addAll(opened, imported);
    return 0;
}

} // namespace

int importRecords(Arguments arguments)
{
    KeyOptions options;
    while (!arguments.empty() && arguments.front().starts_with("--")) {
        if (arguments.front() == "--no-password") {
            options.noPassword = true;
        } else if (arguments.front() == "--key-file" && arguments.size() > 1) {
            options.keyFile = arguments[1];
            arguments = arguments.subspan(1);
        } else {
            throw ToolError(ImportUsage);
        }
        arguments = arguments.subspan(1);
    }
    if (arguments.size() != 2)
        throw ToolError(ImportUsage);
    if (options.noPassword && !options.keyFile)
        throw ToolError("--no-password needs --key-file: a database's key is its password, its key file or both");
    const std::string& source = arguments[0];
    ImportedRecords imported;
    try {
        // By its signature, whatever its name.
        if (kdbx::isKdbxFile(source))
            return importDatabase(source, arguments[1], options);
        if (options.keyFile || options.noPassword)
            throw ToolError(source + " is no KeePass database: --key-file and --no-password are for databases");
        imported = readImportFile(source);
    } catch (const ImportError& error) {
        return importFailed(source, error);
    } catch (const std::bad_alloc&) {
        return outOfMemory(source);
    }
    if (bringsNothing(imported, source))
        return 0;
    SiteRegister reg = openRegister(arguments[1]);
    addAll(reg, imported);
    return 0;
}

int exportRecords(Arguments arguments)
{
    if (arguments.size() != 3 || (arguments[0] != "csv" && arguments[0] != "xml" && arguments[0] != "kdbx"))
        throw ToolError("export takes csv|xml|kdbx REGISTER FILE");
    if (arguments[0] == "kdbx") {
        // Standard input: the register's master password, then the new
        // database's, which may not be empty: it is all that keeps the
        // passwords written.
        const SecureBytes master = readPassword();
        const SecureBytes password = readRequiredPassword("the new database");
        if (password.size() == 0)
            throw ToolError("the new database's password is empty: a database opened by no password keeps no "
                            "secret; nothing written");
        const SiteRegister reg = openRegister(arguments[1], master);
        platform::writeFileAtomically(arguments[2], kdbx::writeKdbx(reg.table(), password));
        return 0;
    }
    const SiteRegister reg = openRegister(arguments[1]);
    exportToFile(reg.table(), arguments[0] == "xml" ? ExportFormat::KeePassXml : ExportFormat::KeePassXcCsv,
                 arguments[2]);
    return 0;
}

} // namespace karvel::register_tool
