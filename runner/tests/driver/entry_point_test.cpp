// runner::main end to end: what stops the runner before anything runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/main.hpp"

namespace runner {
namespace {

// The runner checks before it parses anything: even --list stops, as a failure of "main".
TEST(RegistryOrder, MainStopsOnAnUnsortedRegistry) {
    std::vector<TestEntry> registry(2);
    registry[0].name = "zeta";
    registry[1].name = "alpha";
    std::string program = "prog";
    std::string list = "--list";
    std::vector<char*> argv = {program.data(), list.data()};
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int status = main(2, argv.data(), {registry, "REGISTRY_ORDER_TEST_"});
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 101);
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find("thread 'main' ("), std::string::npos) << err;
    EXPECT_NE(err.find("\"alpha\" comes after \"zeta\""), std::string::npos) << err;
}

}  // namespace
}  // namespace runner
