// The replacing file sink: a reader sees the old file or the whole new one, never a part, and
// nothing is left beside it.
#include "term/replacing_file_sink.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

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
        ReplacingFileSink sink(target);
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
        ReplacingFileSink abandoned(target);
        abandoned.write("half a");
        abandoned.flush();
    }
    EXPECT_EQ(read_file(target), "new document");
    EXPECT_EQ(entries_in(dir.path()), 1U);
}

TEST(ReplacingFileSink, FailsAtOnceWhereNoFileCanBeCreated) {
    const platform::TempDir dir = platform::TempDir::create("runner_replacing_sink_");
    EXPECT_THROW(ReplacingFileSink(dir.path() / "missing" / "report.xml"), std::system_error);
}

// A target that is a directory cannot be replaced by a file: the rename fails, the temporary
// file goes, the directory stays.
TEST(ReplacingFileSink, CommitFailsWhenTheTargetCannotBeReplaced) {
    const platform::TempDir dir = platform::TempDir::create("runner_replacing_sink_");
    const fs::path target = dir.path() / "report.xml";
    fs::create_directory(target);
    fs::create_directory(target / "inside");
    ReplacingFileSink sink(target);
    sink.write("document");
    EXPECT_THROW(sink.commit(), std::system_error);
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_EQ(entries_in(dir.path()), 1U);
}

}  // namespace
}  // namespace runner
