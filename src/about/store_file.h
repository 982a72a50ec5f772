// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace karvel::about {

// The machine-wide store file, where an administrator names programs the
// system relies on. It is written in the registry export text format
// ("Windows Registry Editor Version 5.00" or "REGEDIT4"): keys in brackets
// under a root ("HKEY_LOCAL_MACHINE\SOFTWARE\..."), values by name, each of
// a kind the format numbers.
struct StoreFile {
    enum class Kind : std::uint32_t {
        Text = 1, // "..." or hex(1)
        ExpandableText = 2, // hex(2)
        Bytes = 3, // hex
        Number = 4, // dword: 4 bytes, least significant first
        TextList = 7, // hex(7)
    };
    struct Value {
        Kind kind = Kind::Text;
        std::vector<unsigned char> data; // a text with its ending NUL, as the format holds it
    };
    // Values by lower-case name ("" for a key's default value).
    using Values = std::map<std::string, Value>;
    // Keys by lower-case path, the root spelled out ("hkey_local_machine\software\...").
    std::map<std::string, Values> keys;

    // Reads the format (UTF-8, or UTF-16LE with its byte-order mark).
    // Anything malformed gives an empty store; it never throws for the
    // content.
    static StoreFile parse(std::span<const unsigned char> file);
    // No file, or one that cannot be read, gives an empty store.
    static StoreFile load(const std::string& path);

    // The value `name` of `key`, both without regard to case, the root
    // spelled out or abbreviated ("HKLM\..."); none when there is none.
    const Value* find(const std::string& key, const std::string& name) const;
};

// The entries of the store, as the program asks for them.
class StoreEntries {
public:
    virtual ~StoreEntries() = default;
    virtual std::optional<StoreFile::Value> value(const std::string& key, const std::string& name) const = 0;
};

// The store file read afresh at each question, so an administrator's change
// counts without a restart and nothing is read before it is needed. No
// file, or a malformed one, holds no entries.
class StoreFileEntries : public StoreEntries {
public:
    explicit StoreFileEntries(std::string path)
        : path_(std::move(path))
    {
    }
    std::optional<StoreFile::Value> value(const std::string& key, const std::string& name) const override;

private:
    std::string path_;
};

// A store already read.
class StoreInMemory : public StoreEntries {
public:
    explicit StoreInMemory(StoreFile store)
        : store_(std::move(store))
    {
    }
    std::optional<StoreFile::Value> value(const std::string& key, const std::string& name) const override;

private:
    StoreFile store_;
};

// Where the machine-wide store lives.
inline constexpr const char* StoreFilePath = "/etc/xdg/karvel1/registry.reg";

} // namespace karvel::about
