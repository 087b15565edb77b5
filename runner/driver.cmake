# runner_driver: filled in by its owner.
