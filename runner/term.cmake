# runner_term: filled in by its owner.
