# runner_cli: filled in by its owner.
