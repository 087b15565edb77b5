// What one run of the tool under test left behind, read as text where the checks need text.
#include "tool_run.hpp"

namespace golden {

runner::LossyText ToolRun::stdout_text() const {
    return runner::LossyText(out);
}

runner::LossyText ToolRun::stderr_text() const {
    return runner::LossyText(err);
}

}  // namespace golden
