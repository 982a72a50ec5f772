// SPDX-License-Identifier: GPL-3.0-or-later
// The register tool run as a script runs it: each command's exit status,
// what it prints, and the register it leaves behind, read back in-process.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "site_register/kdbx_content.h"
#include "site_register/kdbx_key.h"
#include "site_register/site_register.h"
#include "support/register_fixture.h"

namespace karvel {
namespace {

using testing::password;

// status stays -1 when the tool could not be spawned or did not exit normally.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads the whole file as bytes; a missing file gives an empty string, which the comparisons then
// catch.
std::string bytesOf(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs the tool with its arguments as raw bytes (a Qt process would turn
// bytes that are not UTF-8 into replacement characters before the tool
// could see them), standard input and outputs through files.
ToolRun tool(const std::vector<std::string>& arguments, const std::string& input)
{
    // The temporary folder and its three files are removed when it goes out of scope, after the
    // outputs have been read into the result.
    const QTemporaryDir streams;
    const std::string in = streams.filePath("in").toStdString();
    const std::string out = streams.filePath("out").toStdString();
    const std::string err = streams.filePath("err").toStdString();
    // The temporary stream is destroyed at the end of this statement, so the input is flushed and
    // closed before the tool starts reading it.
    std::ofstream(in, std::ios::binary) << input;

    std::vector<std::string> line{KARVEL_REGISTER_TOOL};
    line.insert(line.end(), arguments.begin(), arguments.end());
    // The pointers go into `line`'s strings, which outlive the spawn; posix_spawn needs the
    // trailing null.
    std::vector<char*> argv;
    argv.reserve(line.size() + 1);
    for (std::string& argument : line)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // In the child, standard input is opened on the input file, and both outputs on fresh files
    // truncated to empty and readable only by the owner.
    posix_spawn_file_actions_addopen(&files, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = 0;
    // argv[0] is used as a path with no PATH search, and the child gets this process's
    // environment.
    const int spawned = posix_spawn(&child, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    // On a failed spawn the default ToolRun is returned: status -1 with both outputs empty.
    if (spawned != 0)
        return {};
    int status = 0;
    waitpid(child, &status, 0);
    // -1 when the tool was ended by a signal, so it never matches an expected exit status.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, bytesOf(out), bytesOf(err)};
}

// A program started with standard input a pipe left open, so that it waits
// there while the test looks at it; run as `user` (the test's own user when
// it is not root).
struct WaitingProgram {
    WaitingProgram(std::vector<std::string> line, uid_t user)
    {
        int fds[2];
        // On failure pid and input stay -1, and waitsForInput then reports false.
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        input = fds[1];
        // argv is built before fork, so the child only duplicates a descriptor, changes its
        // identity and calls exec.
        std::vector<char*> argv;
        argv.reserve(line.size() + 1);
        for (std::string& argument : line)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid = fork();
        if (pid == 0) {
            // dup2 clears close-on-exec on descriptor 0, so the read end stays open across exec
            // while every other pipe descriptor closes.
            dup2(fds[0], 0);
            // Only a root test drops privileges. It drops supplementary groups, then the group,
            // then the user, in that order, because after setresuid it could no longer change its
            // groups. Any failure exits with 126 instead of running the program as root.
            if (getuid() != user
                && (setgroups(0, nullptr) != 0 || setresgid(user, user, user) != 0 || setresuid(user, user, user) != 0))
                _exit(126);
            execv(argv[0], argv.data());
            // Reached only if exec failed.
            _exit(127);
        }
        // The parent keeps only the write end, held open, so the child's read blocks instead of
        // seeing end of file.
        close(fds[0]);
    }
    ~WaitingProgram()
    {
        // Closing input first; SIGKILL then ends the program whatever it is doing, and waitpid
        // reaps it.
        if (input >= 0)
            close(input);
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    WaitingProgram(const WaitingProgram&) = delete;
    WaitingProgram& operator=(const WaitingProgram&) = delete;

    // Its state as /proc shows it: 'S' once it sleeps on its input.
    char state() const
    {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The state follows the command name, which is in parentheses and may itself contain ')'.
        // So the last ')' is searched for, and the state is two characters after it. '?' is
        // returned when the file could not be read.
        const std::size_t end = line.rfind(')');
        return end == std::string::npos || end + 2 >= line.size() ? '?' : line[end + 2];
    }
    bool waitsForInput() const
    {
        // Polls for up to 500 tries of 10 ms, about five seconds.
        for (int tries = 0; tries < 500 && state() != 'S'; ++tries)
            usleep(10'000);
        return state() == 'S';
    }
    // The owner the kernel gives its /proc files: its own user, unless it
    // made itself undumpable, when they are root's and no other process of
    // that user may read its memory or trace it.
    uid_t procOwner() const
    {
        struct stat info {};
        // On failure -1 converts to the largest uid_t, which matches neither the user nor root.
        return ::stat(("/proc/" + std::to_string(pid) + "/environ").c_str(), &info) == 0 ? info.st_uid : -1;
    }

    pid_t pid = -1;
    int input = -1;
};

// The limit on core files of `pid`, as /proc/PID/limits shows it.
std::string coreLimitOf(pid_t pid)
{
    // Returns the whole "Max core file size" line, so a failure message shows both limits.
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    for (std::string line; std::getline(limits, line);)
        if (line.starts_with("Max core file size"))
            return line;
    return "no core limit line";
}

TEST(RegisterToolProcess, NeitherDumpsCoreNorLetsOthersReadItsMemory)
{
    // An ordinary user, so that root's own files can be told from theirs.
    const uid_t user = getuid() == 0 ? 65534 : getuid();
    ASSERT_NE(user, 0U);

    // A program that hardens nothing, so the check can tell.
    const WaitingProgram plain({"/bin/cat"}, user);
    ASSERT_TRUE(plain.waitsForInput()) << "cat never waited for its input: state " << plain.state();
    // The control case: for a program that does nothing special the files must belong to the user,
    // otherwise the tool's check below could pass for the wrong reason.
    EXPECT_EQ(plain.procOwner(), user) << "cat's /proc files are not its user's: the check proves nothing";

    // The tool, waiting for the first master password of a register it
    // would create (it reads that before anything else).
    const WaitingProgram tool({KARVEL_REGISTER_TOOL, "create", "/nonexistent/site.mdb", "0"}, user);
    ASSERT_TRUE(tool.waitsForInput()) << "the tool never waited for its input: state " << tool.state();
    // Files owned by root while the program runs as the user is what the procOwner comment
    // describes for an undumpable process.
    EXPECT_EQ(tool.procOwner(), 0U) << "the tool stayed dumpable: its memory is readable by its user's processes";
    // A soft core limit of 0 shows as " 0 " in the limits line.
    EXPECT_NE(coreLimitOf(tool.pid).find(" 0 "), std::string::npos) << coreLimitOf(tool.pid);
}

class RegisterTool : public ::testing::Test {
protected:
    // A register under "pw", its key as cheap as libsodium allows.
    std::string makeRegister(const std::string& name, const std::string& master = "pw")
    {
        std::string file = folder.path(name).string();
        // EXPECT rather than ASSERT, so a failed create shows up while the test goes on with the
        // path.
        EXPECT_EQ(tool({"create", file, "0", "1", "8192"}, master + "\n").status, 0);
        return file;
    }

    // Adds a record, returns its identity as printed; `input` follows the
    // master password (a password for Passe=-).
    std::string add(const std::string& file, std::vector<std::string> fields, const std::string& master = "pw",
                    const std::string& input = "")
    {
        fields.insert(fields.begin(), {"add", file});
        // The master password line comes first, then the extra input the caller gave.
        const ToolRun run = tool(fields, master + "\n" + input);
        EXPECT_EQ(run.status, 0) << run.err;
        // The tool prints the new record's identity, 32 characters and a newline, hence the size
        // of 33 and the first 32 kept.
        EXPECT_EQ(run.out.size(), 33U) << run.out;
        return run.out.substr(0, 32);
    }

    static SiteRegister open(const std::string& file, const std::string& master = "pw")
    {
        // Opened in-process, so what the tool wrote is checked without relying on its own
        // printing.
        return LockedRegister::read(file).unlock(password(master));
    }

    static SiteRecord recordOf(const SiteRegister& reg, const std::string& id)
    {
        const std::optional<RecordBookmark> bookmark = reg.table().bookmarkOf(*recordIdFromHex(id));
        EXPECT_TRUE(bookmark.has_value()) << id;
        // When the identity is missing, an empty record is returned, and the caller's comparison
        // then fails with the fields shown.
        return bookmark ? reg.table().read(*bookmark) : SiteRecord{};
    }

    testing::TempFolder folder;
};

TEST_F(RegisterTool, RecordsAreAddedChangedAndRemovedByTheirIdentity)
{
    const std::string file = makeRegister("a.kvl");
    // Values byte for byte: "=" inside, line breaks, tabs, accents, emoji.
    const SiteRecord typed{"Café ☕", "https://exemple.fr/?a=b&c=d", "moi\tlà", "p=ss=word", "ligne 1\nligne 2 🦊"};
    // The password is not put on the command line: Passe=- makes the tool read it from the line
    // after the master password.
    const std::string first = add(
        file, {"site=" + typed.site, "adresse=" + typed.adresse, "Nom=" + typed.Nom, "Passe=-", "notes=" + typed.notes},
        "pw", typed.Passe + "\n");
    const std::string second = add(file, {"site=Deuxième"});

    // list --ids prints an identity, a tab and the site for each record, here in the order they
    // were added.
    EXPECT_EQ(tool({"list", "--ids", file}, "pw\n").out, first + "\tCafé ☕\n" + second + "\tDeuxième\n");
    EXPECT_EQ(recordOf(open(file), first), typed);
    EXPECT_EQ(recordOf(open(file), second), (SiteRecord{"Deuxième", "", "", "", ""}));

    // edit changes the fields named, and those alone; an empty value empties.
    ASSERT_EQ(tool({"edit", file, first, "Passe=-", "notes="}, "pw\nnouveau\n").status, 0);
    SiteRecord edited = typed;
    edited.Passe = "nouveau";
    edited.notes.clear();
    EXPECT_EQ(recordOf(open(file), first), edited);

    ASSERT_EQ(tool({"remove", file, first}, "pw\n").status, 0);
    EXPECT_EQ(tool({"list", "--ids", file}, "pw\n").out, second + "\tDeuxième\n");
    // Without --ids only the sites are printed.
    EXPECT_EQ(tool({"list", file}, "pw\n").out, "Deuxième\n");

    // Alone, add still adds one generated record.
    ASSERT_EQ(tool({"add", file}, "pw\n").status, 0);
    // Two records: the second one and the generated one, since the first was removed.
    EXPECT_EQ(open(file).table().count(), 2U);
}

TEST_F(RegisterTool, WhatItCannotDoItRefusesWithStatusOneAndWritesNothing)
{
    const std::string file = makeRegister("a.kvl");
    const std::string id = add(file, {"site=Gardé"});
    const std::string other = makeRegister("other.kvl", "autre");
    const std::string damaged = folder.path("damaged.kvl").string();
    {
        // A copy of the other register with one bit flipped ten bytes from its end, so it can no
        // longer be read as a replica to merge.
        std::string bytes = bytesOf(other);
        bytes[bytes.size() - 10] ^= 0x40;
        std::ofstream(damaged, std::ios::binary) << bytes;
    }
    // Each refusal is checked against these bytes: a refused command must leave the register byte
    // for byte as it was.
    const std::string before = bytesOf(file);
    // A well-formed identity that the register does not hold.
    const std::string missingId(32, 'a');

    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string input;
        std::string saying;
    };
    // Each case must end with status 1 and standard error containing its `saying`. The cases run
    // in order against the same file, so each refusal must also leave no trace that would change
    // the next case.
    const std::vector<Case> cases{
        {"an unknown command", {"frob", file}, "pw\n", "unknown command 'frob'"},
        {"no command", {}, "", "usage:"},
        {"an unknown field", {"add", file, "Site=x"}, "pw\n", "unknown field 'Site'"},
        {"a field without a value", {"edit", file, id, "Passe"}, "pw\n", "'Passe' is not field=value"},
        {"a field given twice", {"add", file, "site=a", "site=b"}, "pw\n", "given twice"},
        {"a value that is not UTF-8", {"add", file, "notes=\xC3("}, "pw\n", "not UTF-8"},
        {"a password on the command line", {"add", file, "Passe=secret"}, "pw\n", "write Passe=- and give"},
        {"a password changed on the command line", {"edit", file, id, "Passe=secret"}, "pw\n", "Passe=-"},
        {"Passe=- without its line", {"edit", file, id, "Passe=-"}, "pw\n", "no password on standard input"},
        {"Passe=- whose line is not UTF-8", {"add", file, "Passe=-"}, "pw\n\xC3(\n", "not UTF-8"},
        {"an identity that is not one", {"edit", file, "xyz", "site=a"}, "pw\n", "not a record identity"},
        {"an identity the register lacks", {"remove", file, missingId}, "pw\n", "holds no record " + missingId},
        {"an edit that changes nothing", {"edit", file, id}, "pw\n", "edit takes"},
        {"a wrong master password", {"remove", file, id}, "faux\n", "wrong master password"},
        {"another instance's password missing", {"merge", file, other}, "pw\n", "no password on standard input"},
        {"another instance's password wrong", {"merge", file, other}, "pw\nfaux\n", "wrong password; nothing merged"},
        {"a damaged replica", {"merge", file, damaged}, "pw\nautre\n", "nothing merged"},
        {"a replica that is missing", {"merge", file, folder.path("none.kvl").string()}, "pw\n", "nothing merged"},
        {"a lock file of another user", {"remove", file, id}, "pw\n", "belongs to another user"},
    };
    // A lock file left by another user in a shared folder, which they hold.
    const std::string lockFile = file + ".lock";
    int held = -1;
    // Only root can give the lock file to another user. chown succeeding relies on the earlier
    // tool runs having left the lock file in place. It is then made writable by all and held with
    // flock, so the tool finds it both foreign and locked.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(lockFile.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(lockFile.c_str(), 0666), 0);
        held = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
    }
    for (const Case& c : cases) {
        // Without root this case cannot be set up, so it is skipped.
        if (held < 0 && std::string_view(c.what) == "a lock file of another user")
            continue; // an ordinary user cannot give a file away
        const ToolRun run = tool(c.arguments, c.input);
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_NE(run.err.find(c.saying), std::string::npos) << c.what << ": " << run.err;
        // Compared with == inside EXPECT_TRUE, so a failure prints the case instead of the
        // register's bytes.
        EXPECT_TRUE(bytesOf(file) == before) << c.what << ": the register was written";
    }
    if (held >= 0)
        ::close(held);
}

TEST_F(RegisterTool, MergeTakesUpConflictFilesUnderEitherPasswordInOneSaveAndSaysWhatItDid)
{
    const std::string ours = makeRegister("ours.kvl");
    const std::string kept = add(ours, {"site=Commun"});
    const std::string sameKey = folder.path("same-key.kvl").string();
    // sameKey is a byte copy, so it opens under "pw" like ours.
    std::filesystem::copy_file(ours, sameKey);
    // A replica re-sealed under another master password, as on a machine where
    // the user changed it before the two were merged.
    const std::string otherKey = folder.path("other-key.kvl").string();
    std::filesystem::copy_file(ours, otherKey);
    {
        // Re-keyed in-process, inside a scope so the register is closed before the tool opens the
        // file. The later add under "autre" relies on changeKey having written the file.
        SiteRegister replica = open(otherKey);
        replica.changeKey(replica.key().copy(), MasterKey::derive(password("autre"), testing::fastKdf()));
    }

    // The same record gets a different password in ours and in sameKey, which gives the merge a
    // conflict. The new record exists only in otherKey.
    ASSERT_EQ(tool({"edit", ours, kept, "Passe=-"}, "pw\nici\n").status, 0);
    ASSERT_EQ(tool({"edit", sameKey, kept, "Passe=-"}, "pw\nlà-bas\n").status, 0);
    const std::string added = add(otherKey, {"site=Nouveau"}, "autre");

    // Only two input lines: "pw" opens ours and sameKey, and "autre" is read for otherKey, which
    // "pw" does not open.
    const ToolRun run = tool({"merge", ours, sameKey, otherKey}, "pw\nautre\n");
    ASSERT_EQ(run.status, 0) << run.err;
    // One line per replica in the order given. sameKey's edit counts as one change, with one copy
    // kept as a conflict, and otherKey brings one added record.
    EXPECT_EQ(run.out, sameKey + ": 0 added, 1 changed, 0 deleted, 1 kept as conflicts\n" + otherKey
                           + ": 1 added, 0 changed, 0 deleted, 0 kept as conflicts\n");

    const SiteRegister merged = open(ours);
    // Three records: the shared one, its conflict copy, and "Nouveau". Both passwords survive, so
    // neither edit was lost.
    EXPECT_EQ(merged.table().count(), 3U);
    EXPECT_EQ(recordOf(merged, added).site, "Nouveau");
    std::vector<std::string> passwords;
    merged.table().visitRecords([&](const SiteRecord& record) { passwords.push_back(record.Passe); });
    EXPECT_NE(std::ranges::find(passwords, "ici"), passwords.end());
    EXPECT_NE(std::ranges::find(passwords, "là-bas"), passwords.end());

    // Merging the same copies again writes nothing.
    const std::string after = bytesOf(ours);
    // Nothing new in the replicas, so the register's bytes must not change.
    const ToolRun again = tool({"merge", ours, sameKey, otherKey}, "pw\nautre\n");
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(bytesOf(ours) == after) << "merging again wrote the register";
}

const std::filesystem::path KdbxFixtures = KARVEL_TEST_KDBX_DIR;

// The records a database holds, read in-process with its key.
std::size_t recordsIn(const char* database, const std::optional<std::string>& password, const char* keyFile)
{
    std::optional<SecureBytes> passwordPart;
    if (password)
        passwordPart = SecureBytes::copyOf(*password);
    std::optional<SecureBytes> keyFilePart;
    if (keyFile)
        keyFilePart = kdbx::readKeyFile(KdbxFixtures / keyFile);
    return kdbx::readKdbx(platform::readWholeFile(KdbxFixtures / database),
                          kdbx::compositeKey(passwordPart, keyFilePart))
        .records.size();
}

// A database's password on the line after the master password, an empty
// line an empty password, none with --no-password; its key file named.
TEST_F(RegisterTool, ImportOpensAKeePassDatabaseWithItsKey)
{
    const std::string file = makeRegister("a.kvl");
    // Named otherwise than .kdbx: the signature tells.
    const std::string renamed = folder.path("coffre").string();
    // The copy has no .kdbx ending, so the import has to recognise the database by its contents.
    std::filesystem::copy_file(KdbxFixtures / "kxc-Format400.kdbx", renamed);
    const auto fixture = [](const char* name) { return (KdbxFixtures / name).string(); };
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        std::string input; // after the master password
        std::size_t records;
        const char* saying; // on standard error
    } cases[] = {
        {"a password", {renamed}, "t\n", recordsIn("kxc-Format400.kdbx", "t", nullptr), "1 attachment(s) left out"},
        {"a password and a key file",
         {"--key-file", fixture("kxc-KeyFileProtected.key"), fixture("kxc-KeyFileProtected.kdbx")},
         "a\n",
         recordsIn("kxc-KeyFileProtected.kdbx", "a", "kxc-KeyFileProtected.key"),
         ""},
        {"version 3.1, a password and a key file",
         {"--key-file", fixture("pk-test3.key"), fixture("pk-test3.kdbx")},
         "password\n",
         recordsIn("pk-test3.kdbx", "password", "pk-test3.key"),
         ""},
        {"a key file alone",
         {"--no-password", "--key-file", fixture("kxc-FileKeyXmlV2.keyx"), fixture("kxc-FileKeyXmlV2.kdbx")},
         "",
         0,
         ""},
        {"an empty password and a key file",
         {"--key-file", fixture("pk-test4.key"), fixture("pk-test4_blankpass.kdbx")},
         "\n",
         0,
         ""},
    };
    // Every case imports into the same register, so the expected total grows with each case.
    std::size_t count = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> arguments{"import"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        arguments.push_back(file);
        const std::string before = bytesOf(file);
        const ToolRun run = tool(arguments, "pw\n" + c.input);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find(c.saying), std::string::npos) << run.err;
        count += c.records;
        EXPECT_EQ(open(file).table().count(), count);
        // When a database gives no records, the import must report 0 and leave the register's
        // bytes untouched.
        if (c.records == 0) {
            EXPECT_NE(run.out.find("0 records imported"), std::string::npos) << run.out;
            EXPECT_TRUE(bytesOf(file) == before) << "nothing to import: the register was written";
        } else {
            EXPECT_EQ(run.out, std::to_string(c.records) + " records imported\n");
        }
    }
    // Guards against every fixture reading as empty, which would let the expectations above pass
    // trivially.
    EXPECT_GT(count, 3U) << "the fixtures hold records";
}

TEST_F(RegisterTool, ImportOfADatabaseThatCannotBeOpenedFailsAndWritesNothing)
{
    const std::string file = makeRegister("a.kvl");
    add(file, {"site=Gardé"});
    const auto fixture = [](const char* name) { return (KdbxFixtures / name).string(); };
    const std::string cut = folder.path("coupée.kdbx").string();
    {
        std::string bytes = bytesOf(fixture("kxc-Format400.kdbx"));
        // The first half of a valid database, so it is cut short partway through.
        std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    const std::string damagedKey = folder.path("abîmée.keyx").string();
    {
        std::string keyx = bytesOf(fixture("kxc-FileKeyXmlV2.keyx"));
        // Changes one character of a value the key file carries, which makes its own check fail as
        // the case expects.
        keyx.replace(keyx.find("A7007945"), 8, "B7007945");
        std::ofstream(damagedKey, std::ios::binary) << keyx;
    }
    const std::string csv = folder.path("export.csv").string();
    // A file that is not a KeePass database; it is imported with --key-file, which the tool
    // refuses for a file that is not a database.
    std::ofstream(csv) << "name,url,username,password\nx,https://x.example,moi,pw\n";
    const std::string database = fixture("kxc-Format400.kdbx");
    const std::string keyFileDatabase = fixture("kxc-FileKeyXmlV2.kdbx");
    const std::string keyx = fixture("kxc-FileKeyXmlV2.keyx");
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        std::string input;
        std::string saying;
    } cases[] = {
        {"a wrong password", {database}, "pw\nu\n", "wrong password or key file; nothing imported"},
        {"an empty password where the key has none",
         {"--key-file", keyx, keyFileDatabase},
         "pw\n\n",
         "wrong password or key file; nothing imported"},
        {"another database's key file",
         {"--key-file", fixture("pk-test4.key"), fixture("kxc-KeyFileProtected.kdbx")},
         "pw\na\n",
         "wrong password or key file"},
        {"a key file that fails its own check",
         {"--no-password", "--key-file", damagedKey, keyFileDatabase},
         "pw\n",
         damagedKey + ": "},
        {"a key file that is missing",
         {"--key-file", folder.path("absente.key").string(), database},
         "pw\nt\n",
         "absente.key: "},
        {"a damaged header", {fixture("kxc-BrokenHeaderHash.kdbx")}, "pw\n\n", "nothing imported"},
        {"a database cut short", {cut}, "pw\nt\n", "nothing imported"},
        {"no line for the database's password", {database}, "pw\n", "no password on standard input"},
        {"a wrong master password", {database}, "faux\nt\n", "wrong master password"},
        {"--no-password without a key file", {"--no-password", database}, "pw\n", "--no-password needs --key-file"},
        {"a key file for an export", {"--key-file", keyx, csv}, "pw\n", "is no KeePass database"},
        {"an option the import lacks", {"--keyfile", keyx, database}, "pw\nt\n", "import takes [--key-file"},
    };
    const std::string before = bytesOf(file);
    // Every case must fail with status 1 and leave the register's bytes as they were before the
    // loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> arguments{"import"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        arguments.push_back(file);
        const ToolRun run = tool(arguments, c.input);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.saying), std::string::npos) << run.err;
        // Every error message carries the tool's name as its prefix.
        EXPECT_NE(run.err.find("karvel-register-tool: "), std::string::npos) << run.err;
        EXPECT_TRUE(bytesOf(file) == before) << "the register was written";
    }
}

// The master password, then the new database's on the line after it: the
// database opens with that alone, and nothing is written without one.
TEST_F(RegisterTool, ExportWritesAKeePassDatabaseUnderThePasswordOnTheNextLine)
{
    const std::string file = makeRegister("a.kvl");
    // The password, with a space and an '=', comes from the line after the master password, as
    // Passe=- asks.
    add(file, {"site=Café ☕", "adresse=exemple.fr", "Nom=moi", "Passe=-", "notes=ligne 1\nligne 2"}, "pw",
        "p=ss word\n");
    const std::string database = folder.path("téléphone.kdbx").string();
    const ToolRun run = tool({"export", "kdbx", file, database}, "pw\nmot de passe de la base\n");
    ASSERT_EQ(run.status, 0) << run.err;
    // The new database may be read and written by its owner alone.
    EXPECT_EQ(std::filesystem::status(database).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Opened in-process with the database's own password and no key file, so that password alone
    // is enough.
    const ImportedRecords back
        = kdbx::readKdbx(platform::readWholeFile(database),
                         kdbx::compositeKey(SecureBytes::copyOf("mot de passe de la base"), std::nullopt));
    ASSERT_EQ(back.records.size(), 1U);
    EXPECT_EQ(back.records[0], (SiteRecord{"Café ☕", "exemple.fr", "moi", "p=ss word", "ligne 1\nligne 2"}));

    // A path that must not exist after any of these refusals.
    const std::string none = folder.path("aucune.kdbx").string();
    const struct {
        const char* what;
        std::string input;
        const char* saying;
    } cases[] = {
        {"no line for the database's password", "pw\n", "no password on standard input"},
        {"an empty password for the database", "pw\n\n", "password is empty"},
        {"a wrong master password", "faux\nmot de passe\n", "wrong master password"},
    };
    for (const auto& c : cases) {
        const ToolRun refused = tool({"export", "kdbx", file, none}, c.input);
        EXPECT_EQ(refused.status, 1) << c.what;
        EXPECT_NE(refused.err.find(c.saying), std::string::npos) << c.what << ": " << refused.err;
        // A refused export must not leave even an empty or partial database behind.
        EXPECT_FALSE(std::filesystem::exists(none)) << c.what << ": a database was written";
    }
}

} // namespace
} // namespace karvel
