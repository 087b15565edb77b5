// Unit tests of the pending golden files: their content hash, their text, the rules for writing,
// accepting and rejecting one, and what the golden directories hold.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "content_hash.hpp"
#include "golden_inventory.hpp"
#include "golden_update.hpp"
#include "pending_file.hpp"
#include "scratch_files.hpp"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace golden {
namespace {

namespace fs = std::filesystem;

// Follows a pending golden file through its life in scratch directories: new output is written
// beside the golden file together with the hash of what that file held, and is then accepted,
// rejected or removed as stale. The hash links these steps, since accepting refuses when the
// golden file has changed in between. Writing, accepting and rejecting return nullopt on success
// and otherwise the reason as text. The other tests cover what this rests on, the hash and the
// text format, and also writers running at once and the listing of golden directories.
TEST(ContentHash, MatchesTheStandardsVectorsAndEveryPaddingEdge) {
    // Padding adds at least one marker byte and an eight-byte length to the data. So 55 + 1 + 8
    // fills one 64-byte block exactly, while 56 bytes need a second block and 119 fill two.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        // The length fits after the last bytes (55), only in a block of its own (56), and the
        // bytes end exactly at a block's end (64) or inside a second one (119).
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& [bytes, hash] : cases) {
        EXPECT_EQ(sha256_hex(bytes), hash) << bytes.size() << " bytes";
    }
}

TEST(PendingText, ComesBackWholeAndACutOrForeignFileIsTold) {
    // The bytes carry a CRLF and a NUL, so they come back whole only if the format goes by length
    // and not by line or terminator. The explicit 11 is needed because a string made from the bare
    // literal would stop at the first NUL, after five bytes; it also takes in the literal's
    // closing NUL.
    const PendingRecord record{sha256_hex("old\n"), "golden_list_empty", "C:\\q\\quorl.exe",
                               std::string("new\r\n\0tail", 11)};
    const std::string text = format_pending(record);
    const auto parsed = parse_pending(text);
    ASSERT_TRUE(std::holds_alternative<PendingRecord>(parsed));
    const PendingRecord& back = std::get<PendingRecord>(parsed);
    EXPECT_EQ(back.golden_hash, record.golden_hash);
    EXPECT_EQ(back.test, record.test);
    EXPECT_EQ(back.tool, record.tool);
    EXPECT_EQ(back.bytes, record.bytes);

    // No hash stands for a golden file that didn't exist when the output was written. It must stay
    // distinct from any hash, and an empty output must still parse.
    const auto none = parse_pending(format_pending({std::nullopt, "t", "q", ""}));
    ASSERT_TRUE(std::holds_alternative<PendingRecord>(none));
    EXPECT_EQ(std::get<PendingRecord>(none).golden_hash, std::nullopt);

    // The size in the header catches a file that is one byte short or one byte long. Forty
    // characters can't even hold the 64 digits of the hash, so that cut is reported as a broken
    // header. The "abc" case shows that format_pending writes a hash unchecked and parse_pending
    // does the checking.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {text.substr(0, text.size() - 1), "it holds 10 bytes where its header says 11"},
        {text + "x", "it holds 12 bytes where its header says 11"},
        {"0\n", "it does not start as a pending golden file does"},
        {text.substr(0, 40), "its header is not whole"},
        {format_pending({"abc", "t", "q", ""}), "its golden hash `abc` is not a SHA-256"},
    };
    for (const auto& [input, why] : bad) {
        const auto result = parse_pending(input);
        ASSERT_TRUE(std::holds_alternative<std::string>(result)) << why;
        EXPECT_EQ(std::get<std::string>(result), why);
    }
    // A line feed in a field would end it early: it is written as something else.
    const auto odd = parse_pending(format_pending({std::nullopt, "a\nb", "q", "x"}));
    ASSERT_TRUE(std::holds_alternative<PendingRecord>(odd));
    EXPECT_EQ(std::get<PendingRecord>(odd).test, "a?b");
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no specified order, so the names are sorted to be comparable with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

PendingRecord record_of(const fs::path& pending) {
    const auto read = read_pending_file(pending);
    EXPECT_TRUE(std::holds_alternative<PendingRead>(read));
    // An ASSERT can't be used in a function that returns a value, so a failed read is recorded
    // above and the caller goes on with an empty record.
    return std::holds_alternative<PendingRead>(read) ? std::get<PendingRead>(read).record
                                                     : PendingRecord{};
}

TEST(PendingFiles, AreWrittenAgainstTheGoldenFileAndAcceptedOnlyWhileItIsUnchanged) {
    const TempRoot root;
    const fs::path golden = root.path() / "list_empty.stdout";
    const fs::path pending = root.path() / "list_empty.stdout.pending";
    write_all(golden, "old\n");
#ifndef _WIN32
    // Sets bits that a newly made file would not usually get, so that the check after accepting
    // can tell kept permissions from default ones.
    fs::permissions(golden, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif

    EXPECT_EQ(write_pending_file(golden, "new\n", "golden_list_empty", "/q"), std::nullopt);
    EXPECT_EQ(read_all(golden), "old\n");
    EXPECT_EQ(record_of(pending).golden_hash, sha256_hex("old\n"));
    // The exact list also shows that writing leaves no helper file behind in the directory.
    EXPECT_EQ(names_in(root.path()),
              (std::vector<std::string>{"list_empty.stdout", "list_empty.stdout.pending"}));

    // Edited meanwhile: refused, and nothing changes.
    write_all(golden, "edited\n");
    const auto refused = accept_pending_file(pending);
    ASSERT_TRUE(refused);
    // The test named in this message comes from the pending file's own record, as
    // accept_pending_file is given only the path.
    EXPECT_NE(refused->find("was changed after golden_list_empty wrote"), std::string::npos)
        << *refused;
    EXPECT_EQ(read_all(golden), "edited\n");
    EXPECT_TRUE(fs::exists(pending));

    // Made again against the edit, it is accepted: the golden file takes its bytes and keeps its
    // permission bits, and the pending file goes.
    EXPECT_EQ(write_pending_file(golden, "new\n", "golden_list_empty", "/q"), std::nullopt);
    EXPECT_EQ(accept_pending_file(pending), std::nullopt);
    EXPECT_EQ(read_all(golden), "new\n");
#ifndef _WIN32
    EXPECT_EQ(fs::status(golden).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
    EXPECT_EQ(names_in(root.path()), std::vector<std::string>{"list_empty.stdout"});

    // A golden file that did not exist is made; one that appeared meanwhile refuses.
    const fs::path code = root.path() / "x.exitcode";
    // There is no golden file yet, so the record has no hash to compare, and accepting requires
    // that the file is still absent.
    EXPECT_EQ(write_pending_file(code, "3\n", "golden_x", "/q"), std::nullopt);
    EXPECT_EQ(accept_pending_file(pending_path_of(code)), std::nullopt);
    EXPECT_EQ(read_all(code), "3\n");
    fs::remove(code);
    EXPECT_EQ(write_pending_file(code, "4\n", "golden_x", "/q"), std::nullopt);
    // The record was made while the file was absent, so its mere presence now is a conflict.
    // Accepting must leave "5\n" alone and not put "4\n" over it.
    write_all(code, "5\n");
    EXPECT_TRUE(accept_pending_file(pending_path_of(code)));
    EXPECT_EQ(read_all(code), "5\n");

    // Rejected, it goes and the golden file stays.
    EXPECT_EQ(reject_pending_file(pending_path_of(code)), std::nullopt);
    EXPECT_EQ(read_all(code), "5\n");
    EXPECT_FALSE(fs::exists(pending_path_of(code)));
}

// What the review showed is what it decides on: a pending file written again meanwhile waits.
TEST(PendingFiles, OneWrittenAgainSinceItWasShownIsNeitherAcceptedNorRejected) {
    const TempRoot root;
    const fs::path golden = root.path() / "a.stdout";
    const fs::path pending = pending_path_of(golden);
    write_all(golden, "old\n");
    EXPECT_EQ(write_pending_file(golden, "seen\n", "golden_a", "/q"), std::nullopt);
    // Keeps the whole text of the pending file as a reader would have seen it. Both writes are
    // made against the same "old\n", so the golden hash can't tell them apart; only comparing this
    // text with the file's present content can.
    const std::string shown = read_all(pending);
    EXPECT_EQ(write_pending_file(golden, "unseen\n", "golden_a", "/q"), std::nullopt);
    const std::string again = pending.string() + " was written again since it was shown: not ";
    EXPECT_EQ(accept_pending_file(pending, shown), again + "accepted; review it again");
    EXPECT_EQ(reject_pending_file(pending, shown), again + "rejected; review it again");
    EXPECT_EQ(read_all(golden), "old\n");
    EXPECT_EQ(record_of(pending).bytes, "unseen\n");
    // With the present text passed in, the same call succeeds, so the refusals above came from the
    // outdated text alone.
    EXPECT_EQ(accept_pending_file(pending, read_all(pending)), std::nullopt);
    EXPECT_EQ(read_all(golden), "unseen\n");
}

TEST(PendingFiles, AnAcceptCutShortBetweenItsStepsIsFinishedByTheNext) {
    const TempRoot root;
    const fs::path golden = root.path() / "a.stdout";
    write_all(golden, "old\n");
    EXPECT_EQ(write_pending_file(golden, "new\n", "golden_a", "/q"), std::nullopt);
    // The golden file was put in place; the pending file was not removed yet.
    write_all(golden, "new\n");
    // The recorded hash is that of "old\n" and no longer matches, but the golden file already
    // holds the recorded bytes. That counts as accepted, and only the removal of the pending file
    // is left to do.
    EXPECT_EQ(accept_pending_file(pending_path_of(golden)), std::nullopt);
    EXPECT_EQ(read_all(golden), "new\n");
    EXPECT_FALSE(fs::exists(pending_path_of(golden)));
}

TEST(PendingFiles, ALinkADirectoryOrAForeignFileIsReportedAndNeverFollowedOrReplaced) {
    const TempRoot root;
    const fs::path golden = root.path() / "a.stdout";
    const fs::path pending = pending_path_of(golden);
    const fs::path target = root.path() / "elsewhere";
    write_all(golden, "old\n");
    write_all(target, "keep me\n");

    fs::create_directory(pending);
    const auto dir_refusal = write_pending_file(golden, "new\n", "golden_a", "/q");
    ASSERT_TRUE(dir_refusal);
    EXPECT_EQ(*dir_refusal, pending.string() + " is a directory: not replaced");
    EXPECT_TRUE(accept_pending_file(pending));
    EXPECT_TRUE(reject_pending_file(pending));
    // Returns nothing, so the result is checked on disk. The directory is empty and a plain
    // fs::remove would delete it, so the call has to look at the kind of entry first.
    remove_stale_pending_file(golden);
    EXPECT_TRUE(fs::is_directory(pending));
    fs::remove(pending);

    write_all(pending, "not a pending file\n");
    const auto foreign = accept_pending_file(pending);
    ASSERT_TRUE(foreign);
    EXPECT_NE(foreign->find("is not a whole pending golden file"), std::string::npos);
    // Rejecting also refuses a file it can't recognise, so content that no golden test wrote isn't
    // deleted.
    EXPECT_TRUE(reject_pending_file(pending));
    EXPECT_EQ(read_all(golden), "old\n");
    EXPECT_EQ(read_all(pending), "not a pending file\n");
    fs::remove(pending);

#ifndef _WIN32
    // The link points at a real file with known content, so a write that followed it would show up
    // as a change to "keep me\n".
    fs::create_symlink(target, pending);
    const auto link_refusal = write_pending_file(golden, "new\n", "golden_a", "/q");
    ASSERT_TRUE(link_refusal);
    EXPECT_EQ(*link_refusal, pending.string() + " is a symbolic link: not replaced");
    EXPECT_TRUE(accept_pending_file(pending));
    EXPECT_TRUE(reject_pending_file(pending));
    remove_stale_pending_file(golden);
    EXPECT_TRUE(fs::is_symlink(pending));
    EXPECT_EQ(read_all(target), "keep me\n");
    EXPECT_EQ(read_all(golden), "old\n");
    fs::remove(pending);

    // Root can read a file whatever its permission bits say, so the unreadable case can't be set
    // up when running as root.
    if (geteuid() != 0) {
        EXPECT_EQ(write_pending_file(golden, "new\n", "golden_a", "/q"), std::nullopt);
        fs::permissions(pending, fs::perms::none);
        // An existing pending file is read before it is replaced. One that can't be read can't be
        // recognised, so the write is refused.
        const auto unreadable = write_pending_file(golden, "newer\n", "golden_a", "/q");
        ASSERT_TRUE(unreadable);
        EXPECT_NE(unreadable->find("cannot be read"), std::string::npos);
        EXPECT_TRUE(accept_pending_file(pending));
        EXPECT_EQ(read_all(golden), "old\n");
        fs::permissions(pending, fs::perms::owner_all);
    }
#endif
}

TEST(PendingFiles, APassingCheckRemovesAStaleOne) {
    const TempRoot root;
    const fs::path golden = root.path() / "a.exitcode";
    write_all(golden, "0\n");
    EXPECT_EQ(write_pending_file(golden, "1\n", "golden_a", "/q"), std::nullopt);
    // The pending "1\n" differs from the golden "0\n" and is removed all the same: the call
    // doesn't weigh the two against each other.
    remove_stale_pending_file(golden);
    EXPECT_EQ(names_in(root.path()), std::vector<std::string>{"a.exitcode"});
    remove_stale_pending_file(golden);  // none: nothing to do
}

// Runs meeting at one pending file: whatever a reader finds there is a whole file of one of them.
TEST(PendingFiles, WritersAtOnceLeaveOneWholeFile) {
    const TempRoot root;
    const fs::path golden = root.path() / "a.stdout";
    write_all(golden, "old\n");
    // Each output has its own letter and length, so a file mixed from two writers, or cut short,
    // equals none of them.
    const std::vector<std::string> outputs = {std::string(300000, 'x'), std::string(200000, 'y'),
                                              std::string(100000, 'z')};
    std::atomic<bool> writing{true};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        // Reads without pause for as long as the writers run. A missing file is fine here; only a
        // file that is present but not whole counts as torn.
        while (writing) {
            const auto read = read_pending_file(pending_path_of(golden));
            // Gone, or (on Windows, while it is replaced) not open to readers, but never cut.
            if (const auto* why = std::get_if<std::string>(&read);
                why && why->find("not a whole pending golden file") != std::string::npos) {
                ++torn;
            }
        }
    });
    // Windows refuses to open or rename over a file that is being replaced: there a writer that
    // meets another may fail, naming the pending file, and leaves the other's whole file.
    std::atomic<int> written{0};
    std::vector<std::thread> writers;
    for (const std::string& output : outputs) {
        // The captures are references to locals of the test, which stay valid because the writers
        // are joined before it ends.
        writers.emplace_back([&golden, &output, &written] {
            for (int i = 0; i < 20; ++i) {
                const std::optional<std::string> error =
                    write_pending_file(golden, output, "golden_a", "/q");
#ifdef _WIN32
                if (error) {
                    // Searching backwards from position 0 can match only at the start, so this
                    // checks that the message begins with the pending file's path.
                    EXPECT_EQ(error->rfind(pending_path_of(golden).string(), 0), 0u) << *error;
                    continue;
                }
#endif
                EXPECT_EQ(error, std::nullopt);
                ++written;
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    // Cleared only after the writers are done, so that the reader covers all their writes, and
    // before the join below, which would otherwise wait forever.
    writing = false;
    reader.join();
    EXPECT_EQ(torn, 0);
    // Where failed writes are tolerated, this makes sure that at least one went through and the
    // checks below have a file to look at.
    EXPECT_GT(written, 0);
    const std::string bytes = record_of(pending_path_of(golden)).bytes;
    EXPECT_NE(std::find(outputs.begin(), outputs.end(), bytes), outputs.end());
    EXPECT_EQ(names_in(root.path()), (std::vector<std::string>{"a.stdout", "a.stdout.pending"}));
}

TEST(GoldenInventory, NamesGoldenFilesNoTestReadsAndEveryPendingEntry) {
    const TempRoot root;
    for (const char* name : {"a.exitcode", "a.stdout", "b.exitcode", "notes.txt", ".exitcode",
                             "a.stdout.pending", "c.stdout.pending"}) {
        write_all(root.path() / name, "0\n");
    }
    // Directories with golden names: the first must not be listed as an unused golden file, while
    // the second must still be listed as pending.
    fs::create_directory(root.path() / "d.stdout");
    fs::create_directory(root.path() / "d.stdout.pending");
    const std::vector<fs::path> read = {root.path() / "a.exitcode", root.path() / "a.stdout"};
    // Only b.exitcode is left over: the two a files are read, notes.txt has another ending,
    // .exitcode has nothing before its ending, and d.stdout is a directory.
    EXPECT_EQ(unused_golden_files({root.path()}, read),
              std::vector<fs::path>{root.path() / "b.exitcode"});
    // Entries are listed by name alone. These files hold "0\n", which is no valid pending text,
    // and one entry is a directory, yet all three appear, in sorted order.
    EXPECT_EQ(
        pending_files_in({root.path()}),
        (std::vector<fs::path>{root.path() / "a.stdout.pending", root.path() / "c.stdout.pending",
                               root.path() / "d.stdout.pending"}));
    // One file and several take different wording, "file is" against "files are", so both forms
    // are checked.
    EXPECT_EQ(unused_warning({"/g/b.exitcode"}),
              "warning: 1 golden file is not read by any test: /g/b.exitcode\n");
    EXPECT_EQ(unused_warning({"/g/b.exitcode", "/g/c.stdout"}),
              "warning: 2 golden files are not read by any test: /g/b.exitcode, /g/c.stdout\n");
}

}  // namespace
}  // namespace golden
