// The console sink over recorded attribute functions: the defaults read once, the attributes each
// colour change sets, and the text flushed before each change. The real console is the subject of
// the Windows-only console tests.
#include "term/windows_console_sink.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/file.hpp"
#include "platform/temp_dir.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A console whose attributes the test sets, and a fully buffered output file: each attribute
// change is recorded with the text that had reached the file by then.
class RecordedConsole : public ::testing::Test {
  protected:
    void SetUp() override {
        file_.reset(platform::open_file(path_, "wb"));
        ASSERT_NE(file_, nullptr);
        std::setvbuf(file_.get(), nullptr, _IOFBF, 4096);
    }

    WindowsConsoleSink make_sink() {
        return WindowsConsoleSink(ConsoleAttributes{[this] {
                                                        ++reads_;
                                                        return attributes_;
                                                    },
                                                    [this](std::uint16_t attributes) {
                                                        changes_.emplace_back(attributes,
                                                                              read_file(path_));
                                                    }},
                                  file_.get());
    }

    std::string output() {
        std::fflush(file_.get());
        return read_file(path_);
    }

    const platform::TempDir dir_ = platform::TempDir::create("runner_console_sink_test_");
    const fs::path path_ = dir_.path() / "out";
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_{nullptr, &std::fclose};
    std::optional<std::uint16_t> attributes_;
    int reads_ = 0;
    std::vector<std::pair<std::uint16_t, std::string>> changes_;
};

TEST_F(RecordedConsole, ColoursChangeTheForegroundAndResetRestoresTheDefaultsReadOnce) {
    attributes_ = 0x1E;  // bright yellow on blue
    WindowsConsoleSink sink = make_sink();
    attributes_ = 0x70;  // changed behind the sink's back: its defaults stay
    sink.write("a");
    sink.set_color(kGreen);
    sink.write("b");
    sink.set_color(9);  // bright red
    sink.write("c");
    sink.reset();
    sink.write("d");
    sink.set_color(16);  // beyond the console's colours
    sink.write("e");
    sink.reset();
    EXPECT_EQ(output(), "abcde");
    const std::vector<std::pair<std::uint16_t, std::string>> expected{
        {0x12, "a"}, {0x1C, "ab"}, {0x1E, "abc"}, {0x1E, "abcde"}};
    EXPECT_EQ(changes_, expected);
    EXPECT_EQ(reads_, 1);
}

TEST_F(RecordedConsole, UnreadableAttributesMeanWhiteOnBlack) {
    WindowsConsoleSink sink = make_sink();
    EXPECT_TRUE(sink.supports_color());
    sink.set_color(kRed);
    sink.set_color(14);  // bright cyan
    sink.reset();
    const std::vector<std::pair<std::uint16_t, std::string>> expected{
        {0x04, ""}, {0x0B, ""}, {0x07, ""}};
    EXPECT_EQ(changes_, expected);
}

}  // namespace
}  // namespace runner
