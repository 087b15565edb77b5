// The JUnit document of a run written to the file that XML_OUTPUT_FILE names, whatever the
// console format: what build systems and CI services collect and merge.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "core/options.hpp"
#include "report/report.hpp"

namespace runner {

inline constexpr std::string_view kXmlOutputFileVariable = "XML_OUTPUT_FILE";

// The report file, when XML_OUTPUT_FILE is set to a non-empty value.
std::optional<std::filesystem::path> xml_output_file(const EnvLookup& env);

// A JUnit formatter over the file: the file appears, complete, when the run ends (replacing
// any earlier one); a run that ends early leaves it as it was. Throws std::system_error when
// the temporary file beside it cannot be created, and from end_of_run when it cannot be
// written or renamed.
std::unique_ptr<Formatter> make_junit_file_report(const std::filesystem::path& path,
                                                  const FormatterSettings& settings);

}  // namespace runner
