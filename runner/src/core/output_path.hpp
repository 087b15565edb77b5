// The files a run writes for others (the JUnit document, the run log, the launchers' marker
// files): what their names lead to, and errors that name the setting and the path.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace runner {

// An output file that cannot be made or written; `subject` names the setting and the path
// ("XML_OUTPUT_FILE=reports/x.xml", "--logfile run.log").
class OutputPathError : public std::system_error {
  public:
    OutputPathError(std::error_code code, std::string subject, std::string action);
    // "{subject}: {action}: {the system's rendering of the error}"
    std::string describe() const;

  private:
    std::string subject_;
    std::string action_;
};

// The name of an output file, resolved: made absolute (a test may change the working directory
// while the run writes it) and links followed to the file they name. A regular file or
// a name with no file yet is replaced whole; anything else (a device, a pipe) is written in place
// and never replaced.
class OutputPath {
  public:
    // Throws OutputPathError when a link cannot be read or links lead round in a loop.
    OutputPath(const std::filesystem::path& name, std::string subject);

    const std::filesystem::path& target() const { return target_; }
    const std::string& subject() const { return subject_; }
    bool exists() const { return exists_; }
    // An existing file that is neither a regular file nor a directory.
    bool special() const { return special_; }
    // Throws OutputPathError when the target is a directory, which no file may replace.
    void refuse_directory() const;

    // Creates the missing directories above the target.
    void create_parents() const;
    // A new file beside the target, opened for writing, exclusively and close-on-exec; its name
    // is stored in `created`.
    std::FILE* create_beside(std::filesystem::path& created) const;
    // The special target opened for writing in place, close-on-exec, without waiting for a
    // reader: a pipe that nothing reads is refused at once.
    std::FILE* open_in_place() const;
    // Renames `file` over the target; removes `file` and throws when that fails.
    void replace_with(const std::filesystem::path& file) const;

    [[noreturn]] void fail(std::string action, int error) const;
    [[noreturn]] void fail(std::string action, std::error_code error) const;

  private:
    std::string subject_;
    std::filesystem::path target_;
    bool exists_ = false;
    bool special_ = false;
    bool directory_ = false;
};

// "NAME=value", the subject of a file named by an environment variable.
std::string variable_subject(std::string_view variable, const std::filesystem::path& value);

}  // namespace runner
