// The replacing file sink: a reader sees the old file or the whole new one, never a part, and
// nothing is left beside it.
#include "term/replacing_file_sink.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "platform/temp_dir.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t entries_in(const fs::path& dir) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(ReplacingFileSink, ReplacesTheTargetOnlyWhenCommitted) {
    const platform::TempDir dir = platform::TempDir::create("runner_replacing_sink_");
    const fs::path target = dir.path() / "report.xml";
    std::ofstream(target) << "old";
    {
        ReplacingFileSink sink(target, "XML_OUTPUT_FILE");
        sink.write("new ");
        sink.flush();
        EXPECT_EQ(sink.temporary_path().parent_path(), dir.path());
        EXPECT_EQ(read_file(target), "old");
        sink.write("document");
        sink.commit();
    }
    EXPECT_EQ(read_file(target), "new document");
    EXPECT_EQ(entries_in(dir.path()), 1U);

    {
        ReplacingFileSink abandoned(target, "XML_OUTPUT_FILE");
        abandoned.write("half a");
        abandoned.flush();
    }
    EXPECT_EQ(read_file(target), "new document");
    EXPECT_EQ(entries_in(dir.path()), 1U);
}

// Missing directories are made; where they cannot be, the error names the setting and the path.
TEST(ReplacingFileSink, CreatesMissingDirectoriesAndNamesTheSettingWhereItCannot) {
    const platform::TempDir dir = platform::TempDir::create("runner_replacing_sink_");
    const fs::path target = dir.path() / "reports" / "shard" / "report.xml";
    {
        ReplacingFileSink sink(target, "XML_OUTPUT_FILE=reports/shard/report.xml");
        sink.write("document");
        sink.commit();
    }
    EXPECT_EQ(read_file(target), "document");

    std::ofstream(dir.path() / "plain") << "a file, not a directory";
    try {
        ReplacingFileSink sink(dir.path() / "plain" / "report.xml", "XML_OUTPUT_FILE=plain/x");
        ADD_FAILURE() << "a directory was made where a file is";
    } catch (const OutputPathError& error) {
        const std::string text = error.describe();
        EXPECT_EQ(text.rfind("XML_OUTPUT_FILE=plain/x: cannot create the directory ", 0), 0U)
            << text;
        EXPECT_NE(text.find((dir.path() / "plain").string()), std::string::npos) << text;
    }
}

#ifndef _WIN32
// A link leads to the file that receives the document; the link stays as it was.
TEST(ReplacingFileSink, FollowsLinksToTheFileTheyName) {
    const platform::TempDir dir = platform::TempDir::create("runner_replacing_sink_");
    fs::create_directory(dir.path() / "real");
    std::ofstream(dir.path() / "real" / "report.xml") << "stale";
    fs::create_symlink("real/report.xml", dir.path() / "link.xml");
    fs::create_symlink("link.xml", dir.path() / "link_to_link.xml");
    {
        ReplacingFileSink sink(dir.path() / "link_to_link.xml", "XML_OUTPUT_FILE");
        EXPECT_EQ(sink.temporary_path().parent_path(), dir.path() / "real");
        sink.write("fresh");
        sink.commit();
    }
    EXPECT_EQ(read_file(dir.path() / "real" / "report.xml"), "fresh");
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link.xml"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link_to_link.xml"));
}

// A pipe or a device is written in place, never replaced by a regular file.
TEST(ReplacingFileSink, WritesSpecialFilesInPlace) {
    const platform::TempDir dir = platform::TempDir::create("runner_replacing_sink_");
    const fs::path fifo = dir.path() / "report.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = read_file(fifo); });
    {
        ReplacingFileSink sink(fifo, "XML_OUTPUT_FILE");
        EXPECT_TRUE(sink.temporary_path().empty());
        sink.write("through the pipe");
        sink.commit();
    }
    reader.join();
    EXPECT_EQ(received, "through the pipe");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(entries_in(dir.path()), 1U);

    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full here";
    }
    ReplacingFileSink full("/dev/full", "XML_OUTPUT_FILE=/dev/full");
    full.write("document");
    try {
        full.commit();
        ADD_FAILURE() << "a full device took the document";
    } catch (const OutputPathError& error) {
        EXPECT_EQ(error.describe().rfind("XML_OUTPUT_FILE=/dev/full: cannot write /dev/full: ", 0),
                  0U)
            << error.describe();
    }
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// A named pipe that nothing reads is refused after a short wait instead of holding the run
// before its first test.
TEST(ReplacingFileSink, RefusesAPipeThatNothingReads) {
    const platform::TempDir dir = platform::TempDir::create("runner_replacing_sink_");
    const fs::path fifo = dir.path() / "report.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    try {
        ReplacingFileSink sink(fifo, "XML_OUTPUT_FILE=report.fifo");
        ADD_FAILURE() << "a pipe with no reader was opened";
    } catch (const OutputPathError& error) {
        EXPECT_EQ(error.describe().rfind("XML_OUTPUT_FILE=report.fifo: cannot open " +
                                             fifo.string() + " (a pipe that nothing reads): ",
                                         0),
                  0U)
            << error.describe();
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(entries_in(dir.path()), 1U);
}
#endif

// A target that is a directory cannot be replaced by a file: refused before anything is
// written, the directory stays and nothing is left beside it.
TEST(ReplacingFileSink, RefusesATargetThatIsADirectory) {
    const platform::TempDir dir = platform::TempDir::create("runner_replacing_sink_");
    const fs::path target = dir.path() / "report.xml";
    fs::create_directory(target);
    fs::create_directory(target / "inside");
    try {
        ReplacingFileSink sink(target, "XML_OUTPUT_FILE=report.xml");
        ADD_FAILURE() << "a directory was taken for a report file";
    } catch (const OutputPathError& error) {
        EXPECT_EQ(
            error.describe().rfind(
                "XML_OUTPUT_FILE=report.xml: cannot replace the directory " + target.string(), 0),
            0U)
            << error.describe();
    }
    EXPECT_TRUE(fs::is_directory(target / "inside"));
    EXPECT_EQ(entries_in(dir.path()), 1U);
}

}  // namespace
}  // namespace runner
