# runner_report: filled in by its owner.
