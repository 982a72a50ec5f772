// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace karvel::platform {

// The three registry operations the system reads with, and their results.
using HKEY = std::uint32_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;
inline constexpr HKEY HKEY_USERS = 0x80000003;
inline constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005;

inline constexpr long ERROR_SUCCESS = 0;
inline constexpr long ERROR_FILE_NOT_FOUND = 2;
inline constexpr long ERROR_INVALID_HANDLE = 6;
inline constexpr long ERROR_INVALID_PARAMETER = 87;
inline constexpr long ERROR_MORE_DATA = 234;

inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_EXPAND_SZ = 2;
inline constexpr std::uint32_t REG_MULTI_SZ = 7;
inline constexpr std::uint32_t REG_BINARY = 3;
inline constexpr std::uint32_t REG_DWORD = 4;

class Registry {
public:
    virtual ~Registry() = default;
    // 0 and the key's handle in `result`, or an error.
    virtual long RegOpenKeyExA(HKEY root, const std::string& subKey, std::uint32_t options, std::uint32_t access,
                               HKEY* result)
        = 0;
    // 0, the type, the data in the first *size bytes of `data` and their
    // number in *size; or an error (no such value; ERROR_MORE_DATA when the
    // data are longer than *size on entry).
    virtual long RegQueryValueExA(HKEY key, const std::string& valueName, std::uint32_t* reserved, std::uint32_t* type,
                                  unsigned char* data, std::uint32_t* size)
        = 0;
    virtual long RegCloseKey(HKEY key) = 0;
};

// A read-only registry made from a store file in the registry export text
// format. Key and value names compare without regard to case.
class RegistryStore {
public:
    struct Value {
        std::uint32_t type = 0;
        std::vector<unsigned char> data;
    };
    // Keys by root and lower-case path ("software\\microsoft\\..."), values by
    // lower-case name ("" for the default value).
    using Values = std::map<std::string, Value>;
    std::map<std::pair<HKEY, std::string>, Values> keys;

    // Reads an export ("Windows Registry Editor Version 5.00" or "REGEDIT4",
    // UTF-8 or UTF-16LE with its byte-order mark). Anything malformed gives
    // an empty store; it never throws for the content.
    static RegistryStore parse(std::span<const unsigned char> file);
    // No file, or one that cannot be read, gives an empty store.
    static RegistryStore load(const std::string& path);
};

class StoreRegistry : public Registry {
public:
    explicit StoreRegistry(RegistryStore store)
        : store_(std::move(store))
    {
    }

    long RegOpenKeyExA(HKEY root, const std::string& subKey, std::uint32_t options, std::uint32_t access,
                       HKEY* result) override;
    long RegQueryValueExA(HKEY key, const std::string& valueName, std::uint32_t* reserved, std::uint32_t* type,
                          unsigned char* data, std::uint32_t* size) override;
    long RegCloseKey(HKEY key) override;

private:
    RegistryStore store_;
    std::map<HKEY, const RegistryStore::Values*> open_;
    HKEY next_ = 0x100;
};

// The store file read afresh whenever a key is opened with no other open,
// so an administrator's change counts without a restart and nothing is read
// before it is needed. No file, or a malformed one, holds no entries.
class FileRegistry : public Registry {
public:
    explicit FileRegistry(std::string path)
        : path_(std::move(path))
        , inner_(RegistryStore{})
    {
    }

    long RegOpenKeyExA(HKEY root, const std::string& subKey, std::uint32_t options, std::uint32_t access,
                       HKEY* result) override;
    long RegQueryValueExA(HKEY key, const std::string& valueName, std::uint32_t* reserved, std::uint32_t* type,
                          unsigned char* data, std::uint32_t* size) override;
    long RegCloseKey(HKEY key) override;

private:
    std::string path_;
    StoreRegistry inner_;
    int openKeys_ = 0;
};

// Where the machine-wide store lives.
inline constexpr const char* RegistryStorePath = "/etc/xdg/karvel1/registry.reg";

} // namespace karvel::platform
