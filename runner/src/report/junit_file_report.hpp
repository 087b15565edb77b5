// The JUnit document of a run written to the file that XML_OUTPUT_FILE names, whatever the
// console format: what build systems and CI services collect and merge.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/options.hpp"
#include "report/report.hpp"

namespace runner {

inline constexpr std::string_view kXmlOutputFileVariable = "XML_OUTPUT_FILE";

// The report file, when XML_OUTPUT_FILE is set to a non-empty value.
std::optional<std::filesystem::path> xml_output_file(const EnvLookup& env);

// A JUnit formatter over the file: the file appears, complete, when the run ends or is stopped
// (replacing any earlier one); a run that ends early otherwise leaves it as it was. Its document
// is the one dashboards read: the suite is named `suite_name` (the program's), and it carries
// real test times, failure messages and each test's file and line. Throws OutputPathError when
// the file cannot be made, and from end_of_run when it cannot be written or renamed.
std::unique_ptr<Formatter> make_junit_file_report(const std::filesystem::path& path,
                                                  const FormatterSettings& settings,
                                                  std::string suite_name);

}  // namespace runner
