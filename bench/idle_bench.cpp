// A runner run whose one test sleeps two seconds, for the caller to read the process CPU time:
// a main thread that blocks on its result queue costs next to nothing. With `floor` as the first
// argument the process only sleeps as long, on one thread, for comparison.
#include <chrono>
#include <string_view>
#include <thread>

#include "runner/main.hpp"

namespace {

void sleep_two_seconds() {
    std::this_thread::sleep_for(std::chrono::seconds(2));
}

runner::Registry registry() {
    static const runner::TestEntry entries[] = {[] {
        runner::TestEntry entry;
        entry.name = "sleeps_two_seconds";
        entry.kind = runner::TestKind::integration;
        entry.body = runner::returning_unit(sleep_two_seconds);
        return entry;
    }()};
    return entries;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "floor") {
        std::thread sleeper(sleep_two_seconds);
        sleeper.join();
        return 0;
    }
    return runner::main(argc, argv, {registry(), "GOLDEN_"});
}
