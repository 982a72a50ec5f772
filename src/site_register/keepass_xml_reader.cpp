// SPDX-License-Identifier: GPL-3.0-or-later
#include "keepass_xml_reader.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include <QIODevice>

#include <expat.h>
#include <sodium.h>

#include "import_fields.h"
#include "one_time_code.h"
#include "secure_bytes.h"
#include "xml_markup_guard.h"

namespace karvel {

namespace {

// Whether the notes hold the same one-time code as an "otp" field. Either
// may be one that cannot be used: then they are not the same, and the field
// is added to the notes as any other is.
bool notesHoldCode(const std::string& notes, const std::string& otp)
{
    // Either parse may throw OneTimeCodeError for a code that cannot be used; it is caught below
    // and counts as not the same, so the field then goes into the notes.
    try {
        const std::optional<TotpSettings> inNotes = oneTimeCodeIn(notes);
        const std::optional<TotpSettings> inField = oneTimeCodeIn(otp);
        // Both must hold a code and sameCodes must match them; a field with no code in it never
        // matches.
        return inNotes && inField && sameCodes(*inNotes, *inField);
    } catch (const OneTimeCodeError&) {
        return false;
    }
}

bool sameName(const XML_Char* name, std::string_view wanted)
{
    // The whole name is compared exactly and case-sensitively, so "keepassfile" or a prefixed name
    // does not match.
    return name == wanted;
}

bool isProtected(const XML_Char** attributes)
{
    // Expat passes attributes as name and value pairs ending at a null name, hence the step of
    // two; only the first Protected attribute decides.
    for (const XML_Char** a = attributes; *a; a += 2)
        if (sameName(a[0], "Protected")) {
            const std::string_view value = a[1];
            // Setting bit 0x20 folds ASCII letters to lower case, so "True", "TRUE" and "true" all
            // count; any other text, such as "1" or "yes", leaves the value unprotected.
            return value.size() == 4 && (value[0] | 0x20) == 't' && (value[1] | 0x20) == 'r' && (value[2] | 0x20) == 'u'
                   && (value[3] | 0x20) == 'e';
        }
    return false;
}

// Base64 decoded as it comes, in pieces, each unmasked in turn: a protected
// value passed over is never held whole.
class ProtectedValue {
public:
    // `into` receives the unmasked bytes, or nothing for a value passed over.
    void begin(std::string* into)
    {
        // A null `into` is a value passed over: it is still decoded and unmasked, and only its
        // bytes are dropped.
        into_ = into;
        pending_.clear();
        ended_ = false;
    }
    void add(std::string_view base64, DatabaseXml& database, std::size_t line)
    {
        for (const char c : base64)
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
                pending_ += c;
        // Only whole groups of four characters are decoded now, and the rest waits for the next
        // piece: with 10 characters pending, 8 are decoded into 6 bytes and 2 stay.
        decode(pending_.size() / 4 * 4, database, line);
    }
    void end(DatabaseXml& database, std::size_t line)
    {
        // At the value's end every character must belong to a group of four; 2 left over means the
        // base64 was cut short.
        if (pending_.size() % 4 != 0)
            notBase64(line);
        // Decodes what remains, either nothing or whole groups; with nothing left, decode returns
        // at once.
        decode(pending_.size(), database, line);
    }

private:
    [[noreturn]] static void notBase64(std::size_t line)
    {
        throw ImportError(ImportError::Problem::BrokenXml, "a protected value that is not base64", line);
    }
    void decode(std::size_t count, DatabaseXml& database, std::size_t line)
    {
        if (count == 0)
            return;
        // A group ending in '=' closed the value, so any group after it, as in "QQ==QUJD", is
        // refused.
        if (ended_) // padding came before the end
            notBase64(line);
        // Grows to the decoded size, at least 48 KiB, so a long value's many pieces reuse one
        // buffer.
        if (bytes_.size() < count / 4 * 3)
            bytes_ = SecureBytes(std::max<std::size_t>(count / 4 * 3, 48 << 10));
        std::size_t size = 0;
        // No characters are ignored here: whitespace was already dropped in add, so anything else
        // outside the alphabet fails.
        if (sodium_base642bin(bytes_.data(), bytes_.size(), pending_.data(), count, nullptr, &size, nullptr,
                              sodium_base64_VARIANT_ORIGINAL)
            != 0)
            notBase64(line);
        ended_ = pending_[count - 1] == '=';
        // Unmasked whether it is kept or not: the stream runs through the protected values in the
        // document's order, so skipping one would unmask every later value with the wrong bytes.
        database.unmask({bytes_.data(), size});
        if (into_)
            into_->append(reinterpret_cast<const char*>(bytes_.data()), size);
        // Only the decoded bytes are wiped; the clear copy then lives in `into` alone.
        sodium_memzero(bytes_.data(), size);
        pending_.erase(0, count);
    }

    std::string* into_ = nullptr;
    std::string pending_; // base64 not yet decoded: at most one piece of text
    // The decoded bytes, unmasked in place and wiped after each piece.
    SecureBytes bytes_;
    // Whether the last group decoded ended with padding.
    bool ended_ = false;
};

// The parser's callbacks, turned into records. Nothing may be thrown
// through the parser, which is C: a failure is kept, the parser stopped, and
// the failure thrown once it has returned.
class Reader {
public:
    Reader(DatabaseXml* database, const KeePassXmlLimits& limits)
        : parser_(XML_ParserCreate(nullptr))
        , database_(database)
        , limits_(limits)
        , guard_(MaxXmlMarkupBytes)
    {
        // A parser that cannot be created is reported as bad_alloc.
        if (!parser_)
            throw std::bad_alloc();
        // The callbacks get `this` back as their data, which guarded casts back to Reader.
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, &Reader::started, &Reader::ended);
        XML_SetCharacterDataHandler(parser_, &Reader::text);
        // Any DOCTYPE makes the doctype callback throw, so no document type or internal subset is
        // ever accepted.
        XML_SetStartDoctypeDeclHandler(parser_, &Reader::doctype);
        // Never asked for, since a DOCTYPE stops the reading, but no
        // entity is expanded whatever comes.
        XML_SetEntityDeclHandler(parser_, &Reader::entity);
    }
    ~Reader() { XML_ParserFree(parser_); }
    // The parser is freed once, in the destructor, so a Reader is neither copied nor assigned.
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    void feed(std::span<const char> bytes, bool last)
    {
        // Every byte goes through guard_ before the parser sees it; the size is cast to int, and
        // parseKeePassXml passes at most 1 GiB at a time.
        guard_.scan(bytes);
        if (XML_Parse(parser_, bytes.data(), static_cast<int>(bytes.size()), last ? XML_TRUE : XML_FALSE)
            == XML_STATUS_ERROR)
            failed();
    }
    // Into the parser's own buffer, no copy.
    void feed(QIODevice& device)
    {
        constexpr int Piece = 64 << 10;
        for (;;) {
            // Expat hands out its own buffer of Piece bytes, and the device reads straight into
            // it.
            void* buffer = XML_GetBuffer(parser_, Piece);
            if (!buffer)
                throw std::bad_alloc();
            const qint64 got = device.read(static_cast<char*>(buffer), Piece);
            // A read error ends the import; a read of 0 bytes is the device's end.
            if (got < 0)
                throw ImportError(ImportError::Problem::BrokenXml, "the XML could not be read to its end", line());
            guard_.scan({static_cast<const char*>(buffer), static_cast<std::size_t>(got)});
            // The last call, with 0 bytes, is marked final, which lets expat report a document
            // left unfinished.
            if (XML_ParseBuffer(parser_, static_cast<int>(got), got == 0 ? XML_TRUE : XML_FALSE) == XML_STATUS_ERROR)
                failed();
            if (got == 0)
                return;
        }
    }

    ImportedRecords take()
    {
        // No start tag was ever seen.
        if (!rootSeen_)
            throw ImportError(ImportError::Problem::NotKeePassXml, "no element");
        // Moved out, so take is for one call after the final feed.
        return std::move(imported_);
    }

private:
    // Which text of the current element is collected, and where it goes when the element ends.
    enum class Capture { None, Key, Value, RecycleBin, GroupUuid, HeaderHash, PassedOver };

    std::size_t line() const { return static_cast<std::size_t>(XML_GetCurrentLineNumber(parser_)); }

    [[noreturn]] void failed()
    {
        // A failure kept from a callback is rethrown as it was; otherwise the error is the
        // parser's own, with the line it stopped at.
        if (failure_)
            std::rethrow_exception(failure_);
        throw ImportError(ImportError::Problem::BrokenXml, XML_ErrorString(XML_GetErrorCode(parser_)), line());
    }

    template <typename Work>
    static void guarded(void* data, Work&& work)
    {
        auto* reader = static_cast<Reader*>(data);
        // Once a failure is kept, later callbacks do nothing, so only the first failure is
        // reported.
        if (reader->failure_)
            return;
        try {
            work(*reader);
        } catch (...) {
            reader->failure_ = std::current_exception();
            // Stopping without resuming makes the parse call return an error, which feed turns
            // into failed() and so into the kept exception.
            XML_StopParser(reader->parser_, XML_FALSE);
        }
    }

    static void XMLCALL started(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        guarded(data, [&](Reader& r) { r.start(name, attributes); });
    }
    static void XMLCALL ended(void* data, const XML_Char*)
    {
        guarded(data, [](Reader& r) { r.end(); });
    }
    static void XMLCALL text(void* data, const XML_Char* piece, int length)
    {
        guarded(data, [&](Reader& r) { r.add({piece, static_cast<std::size_t>(length)}); });
    }
    static void XMLCALL doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        guarded(data, [](Reader& r) -> void {
            throw ImportError(ImportError::Problem::XmlDeclarations, "a DOCTYPE", r.line());
        });
    }
    static void XMLCALL entity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                               const XML_Char*, const XML_Char*)
    {
        guarded(data, [](Reader& r) -> void {
            throw ImportError(ImportError::Problem::XmlDeclarations, "an entity declaration", r.line());
        });
    }

    // captureDepth_ is the depth of the element whose text is wanted, so its children's text is
    // never taken; without a database a protected value stays base64 text.
    void capture(Capture what, bool protectedValue, std::string* into)
    {
        capture_ = what;
        captureDepth_ = depth_;
        captured_.clear();
        protected_ = protectedValue && database_;
        if (protected_)
            protectedValue_.begin(into);
    }

    void start(const XML_Char* name, const XML_Char** attributes)
    {
        // Counted before anything else, so an element too deep is refused even inside a value or a
        // part passed over.
        if (++depth_ > MaxXmlDepth)
            throw ImportError(ImportError::Problem::OutsizedXml, "elements nested too deep", line());
        if (capture_ != Capture::None)
            return; // markup inside a value is not the value's
        // Only the first element is checked here; its children are handled below.
        if (!rootSeen_) {
            rootSeen_ = true;
            if (!sameName(name, "KeePassFile"))
                throw ImportError(ImportError::Problem::NotKeePassXml, "not a KeePass file", line());
            return;
        }
        // Without a database nothing is protected, and values are read as the text they are.
        const bool protectedValue = database_ && isProtected(attributes);
        if (skipDepth_ > 0) {
            // Passed over, but its protected values move the stream on.
            if (protectedValue)
                capture(Capture::PassedOver, true, nullptr);
            return;
        }
        // Skips the element and all it holds until end() reaches its depth again.
        const auto passOver = [&] {
            skipDepth_ = depth_;
            if (protectedValue)
                capture(Capture::PassedOver, true, nullptr);
        };
        if (stringDepth_ > 0) { // a String of an Entry
            // Only direct children of the String are handled.
            if (depth_ != stringDepth_ + 1)
                return;
            if (sameName(name, "Key"))
                capture(Capture::Key, false, nullptr);
            else if (sameName(name, "Value"))
                capture(Capture::Value, protectedValue, &captured_);
            else
                passOver();
            return;
        }
        if (entryDepth_ > 0) {
            // A new String clears key and value, so a String without a Key or a Value gives empty
            // text.
            if (sameName(name, "String")) {
                stringDepth_ = depth_;
                key_.clear();
                value_.clear();
                return;
            }
            // Binary references are only counted for the entry; like Times or History, they are
            // passed over whole.
            if (sameName(name, "Binary"))
                ++entryAttachments_;
            passOver(); // its history among them
            return;
        }
        // Reached only outside entries.
        if (protectedValue) { // an attachment kept in Meta
            passOver();
            return;
        }
        // A header hash means something only in a database; in an export it goes unread.
        if (database_ && sameName(name, "HeaderHash")) {
            capture(Capture::HeaderHash, false, nullptr);
        } else if (sameName(name, "RecycleBinUUID")) {
            capture(Capture::RecycleBin, false, nullptr);
        } else if (sameName(name, "History")) {
            passOver();
        } else if (sameName(name, "Group")) {
            // A group inside the recycle bin is in it too.
            groups_.push_back({depth_, !groups_.empty() && groups_.back().inBin});
        } else if (sameName(name, "UUID") && !groups_.empty() && groups_.back().depth + 1 == depth_) {
            capture(Capture::GroupUuid, false, nullptr);
        } else if (sameName(name, "Entry")) {
            // Starting an entry clears everything the previous one left.
            entryDepth_ = depth_;
            entryLine_ = line();
            record_ = {};
            others_.clear();
            entryAttachments_ = 0;
            entryBytes_ = 0;
        }
    }

    void add(std::string_view piece)
    {
        // Text of the captured element's children, or of no captured element, is dropped.
        if (capture_ == Capture::None || depth_ != captureDepth_)
            return;
        // For a protected value, captured_ grows only by the decoded bytes, and not at all for one
        // passed over.
        if (protected_)
            protectedValue_.add(piece, *database_, line());
        else
            captured_.append(piece);
        // At most one piece of text beyond the bounds before it is refused.
        if (captured_.size() > limits_.valueBytes || kept_ + entryBytes_ + captured_.size() > limits_.keptBytes)
            throw ImportError(ImportError::Problem::TooLarge, "the entries hold more text than the limit", line());
    }

    void end()
    {
        // A protected value met while passing over sets a capture and the skip at the same depth:
        // both close here.
        if (capture_ != Capture::None && depth_ == captureDepth_)
            endCapture();
        if (skipDepth_ == depth_)
            skipDepth_ = 0;
        // The String, the entry and the innermost group each sit at a different depth, so at most
        // one closes.
        if (stringDepth_ == depth_) {
            stringDepth_ = 0;
            endString();
        } else if (entryDepth_ == depth_) {
            entryDepth_ = 0;
            endEntry();
        } else if (!groups_.empty() && groups_.back().depth == depth_) {
            groups_.pop_back();
        }
        --depth_;
    }

    void endCapture()
    {
        const Capture what = capture_;
        capture_ = Capture::None;
        // Checks and decodes the last base64 group; this can throw before the captured text is
        // used.
        if (protected_)
            protectedValue_.end(*database_, line());
        switch (what) {
        case Capture::Key:
            // Key and value text count toward the entry's size, added to kept_ only if the entry
            // is kept.
            entryBytes_ += captured_.size();
            key_ = std::move(captured_);
            break;
        case Capture::Value:
            entryBytes_ += captured_.size();
            value_ = std::move(captured_);
            break;
        case Capture::RecycleBin: recycleBin_ = std::move(captured_); break;
        case Capture::GroupUuid:
            // The UUIDs are compared as written; with no RecycleBinUUID before Root, no group is
            // the bin.
            if (!recycleBin_.empty() && captured_ == recycleBin_)
                groups_.back().inBin = true;
            break;
        case Capture::HeaderHash: {
            // Not base64, it is a hash that matches no header.
            std::vector<unsigned char> hash(captured_.size() / 4 * 3 + 3);
            std::size_t size = 0;
            // Whitespace is skipped while decoding; text that fails to decode gives an empty hash.
            if (sodium_base642bin(hash.data(), hash.size(), captured_.data(), captured_.size(), " \t\r\n", &size,
                                  nullptr, sodium_base64_VARIANT_ORIGINAL)
                != 0)
                size = 0;
            database_->headerHash({hash.data(), size});
            break;
        }
        case Capture::PassedOver:
        case Capture::None: break;
        }
        captured_.clear();
    }

    void endString()
    {
        // For a key given twice in one entry, the later String's value wins.
        if (key_ == "Title")
            record_.site = std::move(value_);
        else if (key_ == "URL")
            record_.adresse = addressOf(value_);
        else if (key_ == "UserName")
            record_.Nom = std::move(value_);
        else if (key_ == "Password")
            record_.Passe = std::move(value_);
        else if (key_ == "Notes")
            record_.notes = std::move(value_);
        else
            others_.emplace_back(std::move(key_), std::move(value_));
        // Clearing leaves key and value empty whichever branch ran, including URL, whose value was
        // not moved.
        key_.clear();
        value_.clear();
    }

    // What else an entry holds goes to its notes under its key, in the
    // keys' order.
    void endEntry()
    {
        // Entries in the bin are only counted: their text is not added to kept_ and their
        // attachments are not counted.
        if (!groups_.empty() && groups_.back().inBin) {
            ++imported_.inRecycleBin;
            return;
        }
        // Checked before the push, so at most limits_.records records are kept; the error names
        // the line where the entry began.
        if (imported_.records.size() >= limits_.records)
            throw ImportError(ImportError::Problem::TooManyRecords, "too many records", entryLine_);
        // Pairs sort by key, then by value for the same key, bytewise.
        std::sort(others_.begin(), others_.end());
        for (const auto& [key, value] : others_) {
            if (key == "otp" && notesHoldCode(record_.notes, value))
                continue; // KARVEL's own database: the code it was written from
            // An "otp" field goes under "TOTP : ", any other under its own key, as "PIN : " for a
            // key PIN.
            appendNote(record_.notes, (key == "otp" ? std::string("TOTP : ") : key + " : ").c_str(), value);
        }
        others_.clear();
        kept_ += entryBytes_;
        imported_.records.push_back(std::move(record_));
        imported_.attachments += entryAttachments_;
    }

    XML_Parser parser_;
    DatabaseXml* database_;
    KeePassXmlLimits limits_;
    XmlMarkupGuard guard_;
    std::exception_ptr failure_;
    ImportedRecords imported_{ImportFormat::KeePassXml, {}};
    bool rootSeen_ = false;
    std::size_t depth_ = 0;
    // The groups open around the reader, each at its depth, and whether it
    // is the recycle bin or inside it: Meta names the bin before Root.
    struct OpenGroup {
        std::size_t depth;
        bool inBin;
    };
    std::vector<OpenGroup> groups_;
    // The text of RecycleBinUUID, empty until Meta names one.
    std::string recycleBin_;
    // Where the element passed over, the entry and its String began (0:
    // none open).
    std::size_t skipDepth_ = 0;
    std::size_t entryDepth_ = 0;
    std::size_t stringDepth_ = 0;
    std::size_t entryLine_ = 0;
    SiteRecord record_;
    // The entry's Strings under other keys, added to its notes when it ends.
    std::vector<std::pair<std::string, std::string>> others_;
    std::string key_;
    std::string value_;
    std::size_t entryAttachments_ = 0;
    // The text the entry under way holds, and the entries kept.
    std::uint64_t entryBytes_ = 0;
    std::uint64_t kept_ = 0;
    Capture capture_ = Capture::None;
    std::size_t captureDepth_ = 0;
    // Whether the current capture goes through protectedValue_ rather than straight to captured_.
    bool protected_ = false;
    std::string captured_;
    ProtectedValue protectedValue_;
};

} // namespace

ImportedRecords readKeePassXml(QIODevice& device, DatabaseXml* database, const KeePassXmlLimits& limits)
{
    // Protected values are unmasked with `database` as they are read from the device.
    Reader reader(database, limits);
    reader.feed(device);
    return reader.take();
}

ImportedRecords parseKeePassXml(std::string_view text, const KeePassXmlLimits& limits)
{
    // Without a database, protected values stay base64 text.
    Reader reader(nullptr, limits);
    // The parser takes at most INT_MAX bytes at once.
    constexpr std::size_t Piece = std::size_t(1) << 30;
    // A do-while, so empty text still makes one final call; 2.5 GiB goes as 1 GiB, 1 GiB, then 0.5
    // GiB marked last.
    do {
        const std::size_t size = std::min(text.size(), Piece);
        reader.feed(text.substr(0, size), size == text.size());
        text.remove_prefix(size);
    } while (!text.empty());
    return reader.take();
}

} // namespace karvel
