// Where a scenario's own golden files are: beside it, named by its file's stem, so that a
// scenario and its expectations travel together.
#include "scenario/scenario.hpp"

namespace golden::scenario {

std::string_view golden_extension(GoldenFile::Kind kind) {
    switch (kind) {
        case GoldenFile::Kind::exitcode:
            return "exitcode";
        case GoldenFile::Kind::out:
            return "stdout";
        case GoldenFile::Kind::err:
            return "stderr";
    }
    return "stdout";
}

std::filesystem::path beside_golden_file(const Scenario& scenario, GoldenFile::Kind kind) {
    std::filesystem::path path = scenario.file;
    path.replace_extension(std::string(golden_extension(kind)));
    return path;
}

}  // namespace golden::scenario
