// The scenario format is strict: an unknown key, a value of another type or a fixture that would
// be written twice is a fault, never ignored, so that a misspelt expectation cannot pass by
// checking nothing. Every fault of a file is collected, not just the first.
#include "scenario/scenario_file.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <utility>

#include <toml++/toml.h>

#include "scenario/fixture_time.hpp"
#include "scenario/json_path.hpp"
#include "scenario/scenario_paths.hpp"

namespace golden::scenario {
namespace {

namespace fs = std::filesystem;

// Turns the TOML text of one scenario into a Scenario, or into its list of faults. A Reader parses
// the text and sends the keys of most tables through `dispatch` to handlers that fill in the
// scenario; an expectation has a loop of its own, since the kind of its check is itself a key. A
// fault in the content is recorded and reading goes on, so half-filled values may be left behind.
// `finish` makes up for that by handing the scenario over when no fault was recorded. Fixture
// paths are compared last, when the tables have been read.
Position position_of(const toml::source_region& region) {
    return {region.begin.line, region.begin.column};
}

// The phrases carry their article because they are put straight into sentences such as "`args`
// should be an array of strings, is a string".
std::string_view type_name(const toml::node& node) {
    switch (node.type()) {
        case toml::node_type::string:
            return "a string";
        case toml::node_type::integer:
            return "an integer";
        case toml::node_type::floating_point:
            return "a float";
        case toml::node_type::boolean:
            return "a boolean";
        case toml::node_type::array:
            return "an array";
        case toml::node_type::table:
            return "a table";
        // TOML's date, time and date-time types share this phrase.
        default:
            return "a date or time";
    }
}

// The keys that the expectations' kinds are named by.
constexpr std::string_view kStreamChecks[] = {"contains", "not_contains", "starts_with",
                                              "ends_with", "equals"};
// `read_json_expectation` tells these apart by name and takes what it does not test for as
// `contains`, so a name added here needs a branch there.
constexpr std::string_view kJsonChecks[] = {"equals",      "is_string", "absent",  "length",
                                            "starts_with", "ends_with", "contains"};

// Reads one file and is then used up: `finish` moves the scenario and the faults out of it.
class Reader {
  public:
    Reader(const fs::path& file, const std::string& source_path)
        : file_(file), source_path_(source_path) {}

    ParsedScenario read(std::string_view text) {
        toml::table root;
        try {
            // No source path: every node would hold a counted copy of it, and the errors name
            // the file themselves.
            root = toml::parse(text, std::string_view());
        } catch (const toml::parse_error& error) {
            // The parser stops at its first syntax error, so this fault stands alone: there is no
            // table to check further.
            fault(position_of(error.source()),
                  fmt::format("not a valid TOML file: {}", error.description()));
            return finish();
        }
        scenario_.file = file_;
        scenario_.source_path = source_path_;
        scenario_.name = file_.stem().string();
        scenario_.name_at = {1, 1};
        scenario_.name_end_column = 1;
        read_root(root);
        return finish();
    }

  private:
    // Recording a fault neither throws nor returns from the caller: each caller decides whether it
    // can go on. One fault is enough to keep the scenario from being handed over.
    void fault(Position at, std::string what) {
        errors_.push_back({source_path_, at, std::move(what)});
    }

    // Both ways out of `read` end here. toml++ keeps a table's keys sorted by name, so the checks
    // meet them in that order and not as the file has them, which is why the faults are sorted.
    // The sort is stable: faults at the same place stay in the order they were found.
    ParsedScenario finish() {
        // In the file's order, whatever order the checks found them in.
        std::stable_sort(errors_.begin(), errors_.end(),
                         [](const LoadError& a, const LoadError& b) {
                             const auto place = [](const LoadError& error) {
                                 // Compared as numbers, line first: 3:5 comes before 3:12, and
                                 // that before 10:1. A fault without a place counts as 0:0 and
                                 // goes to the front.
                                 return std::pair(error.at ? error.at->line : 0,
                                                  error.at ? error.at->column : 0);
                             };
                             return place(a) < place(b);
                         });
        ParsedScenario parsed;
        // The readers depend on this: after a fault they store defaults such as an empty agent or
        // path, and those must not reach a run. Moving the scenario out regardless would let them
        // through.
        if (errors_.empty()) {
            parsed.scenario = std::move(scenario_);
        }
        parsed.errors = std::move(errors_);
        return parsed;
    }

    // The handler of one key: it refers to a callable that outlives the call of `dispatch`, so
    // that reading a file allocates nothing for its handlers.
    class Handler {
      public:
        // The callable's type is lost in the `void` pointer, so the constructor also makes a
        // function that knows it and casts back. That lambda captures nothing, which is what lets
        // it be stored as a plain function pointer.
        template <class F>
        Handler(std::string_view key, const F& handle)
            : key_(key),
              object_(std::addressof(handle)),
              call_([](const void* object, const toml::node& node) {
                  (*static_cast<const F*>(object))(node);
              }) {}
        std::string_view key() const { return key_; }
        void operator()(const toml::node& node) const { call_(object_, node); }

      private:
        std::string_view key_;
        // Not owned. A lambda written inside the call of `dispatch` lives until that full
        // expression ends, so a Handler kept for longer would point at a dead object.
        const void* object_;
        void (*call_)(const void*, const toml::node&);
    };
    using Handlers = std::initializer_list<Handler>;

    // Each key of `table` goes to its handler; a key without one is a fault.
    void dispatch(const toml::table& table, Handlers handlers, std::string_view where) {
        // The handlers run in the table's order, not in the order they are listed, so one handler
        // must not count on another having run. What depends on several keys is checked after
        // `dispatch` returns.
        for (auto&& [key, node] : table) {
            const std::string_view name = key.str();
            // TOML forbids a repeated key, so a handler runs at most once for a table.
            const auto handler =
                std::find_if(handlers.begin(), handlers.end(),
                             [name](const Handler& each) { return each.key() == name; });
            if (handler == handlers.end()) {
                fault(position_of(key.source()),
                      fmt::format("unknown key `{}`{}", key.str(), where));
            } else {
                (*handler)(node);
            }
        }
    }

    // The place is the value's, not the key's, as the value is what has to change.
    void wrong_type(const toml::node& node, std::string_view key, std::string_view expected) {
        fault(position_of(node.source()),
              fmt::format("`{}` should be {}, is {}", key, expected, type_name(node)));
    }

    // Nothing is returned when the type is wrong, and the fault is recorded by then: callers fall
    // back on a default without reporting again.
    std::optional<std::string> string_of(const toml::node& node, std::string_view key) {
        if (const auto* text = node.as_string()) {
            return text->get();
        }
        wrong_type(node, key, "a string");
        return std::nullopt;
    }

    std::optional<bool> bool_of(const toml::node& node, std::string_view key) {
        if (const auto* value = node.as_boolean()) {
            return value->get();
        }
        wrong_type(node, key, "a boolean");
        return std::nullopt;
    }

    // A string, or an array of strings when `many` allows it.
    std::optional<std::vector<std::string>> strings_of(const toml::node& node, std::string_view key,
                                                       bool allow_single) {
        // With `allow_single`, a lone string becomes a list of one, so callers handle a single
        // form.
        if (const auto* text = node.as_string(); text && allow_single) {
            return std::vector<std::string>{text->get()};
        }
        const auto* array = node.as_array();
        if (array == nullptr) {
            wrong_type(node, key,
                       allow_single ? "a string or an array of strings" : "an array of strings");
            return std::nullopt;
        }
        std::vector<std::string> texts;
        // The loop goes on after a bad item, so that `["a", 1, true]` gives two faults at once.
        // The list is then withheld as a whole, since a shortened one would pass for what the file
        // says.
        bool good = true;
        for (const toml::node& item : *array) {
            if (const auto* text = item.as_string()) {
                texts.push_back(text->get());
            } else {
                fault(position_of(item.source()),
                      fmt::format("`{}` should hold strings only, holds {}", key, type_name(item)));
                good = false;
            }
        }
        return good ? std::optional(std::move(texts)) : std::nullopt;
    }

    // The tables of an array of tables (`[[fixtures.file]]`); a lone table counts as one.
    std::vector<const toml::table*> tables_of(const toml::node& node, std::string_view key) {
        if (const auto* table = node.as_table()) {
            // The pointers refer to tables owned by the parsed root, a local of `read`. They are
            // good while the file is being read and must not be kept in the scenario.
            return {table};
        }
        std::vector<const toml::table*> tables;
        if (const auto* array = node.as_array()) {
            for (const toml::node& item : *array) {
                if (const auto* table = item.as_table()) {
                    // The good tables are still returned when others in the array are faulty, so
                    // their own faults are found in the same run.
                    tables.push_back(table);
                } else {
                    fault(position_of(item.source()),
                          fmt::format("`{}` should hold tables only, holds {}", key,
                                      type_name(item)));
                }
            }
            return tables;
        }
        wrong_type(node, key, "a table or an array of tables");
        return tables;
    }

    // A required key that a table lacks.
    void missing(const toml::node& table, std::string_view key, std::string_view what) {
        fault(position_of(table.source()), fmt::format("{} needs `{}`", what, key));
    }

    // Whether `args` was given is noted apart from its value: an empty array is a valid `args`,
    // and a mistyped one has its own fault and should not be called missing as well.
    void read_root(const toml::table& root) {
        bool has_args = false;
        dispatch(root,
                 {{"name",
                   [this](const toml::node& node) {
                       if (auto name = string_of(node, "name")) {
                           if (name->empty()) {
                               fault(position_of(node.source()), "`name` is empty");
                               return;
                           }
                           const Position at = position_of(node.source());
                           scenario_.name = std::move(*name);
                           // The name's own characters, inside its quotes.
                           scenario_.name_at = {at.line, at.column + 1};
                           // With the end column one past the closing quote, `"abc"` at column 8
                           // ends at 13: the name starts at 9 and this is 12, one past the `c`. A
                           // name that ends on another line has no such range, and its first
                           // character alone is marked.
                           scenario_.name_end_column =
                               node.source().end.line == at.line && node.source().end.column > 1
                                   ? node.source().end.column - 1
                                   : at.column + 1;
                       }
                   }},
                  {"args",
                   [this, &has_args](const toml::node& node) {
                       has_args = true;
                       scenario_.args_at = position_of(node.source());
                       // `false` refuses a lone string: `args = "list"` is a fault, not a list of
                       // one.
                       if (auto args = strings_of(node, "args", false)) {
                           scenario_.args = std::move(*args);
                       }
                   }},
                  {"cwd", [this](const toml::node& node) { read_cwd(node); }},
                  {"redact", [this](const toml::node& node) { read_redact(node); }},
                  {"fixtures", [this](const toml::node& node) { read_fixtures(node); }},
                  {"expect",
                   [this](const toml::node& node) {
                       for (const toml::table* table : tables_of(node, "expect")) {
                           read_expectation(*table);
                       }
                   }}},
                 "");
        if (!has_args) {
            fault({1, 1}, "the scenario needs `args`, the arguments after `live`");
        }
        // Said when nothing else is wrong. A faulty expectation is left out of the list, so
        // without the second test a file whose one expectation has a mistake would also be told
        // that it has none.
        if (scenario_.expectations.empty() && errors_.empty()) {
            fault({1, 1}, "the scenario has no `[[expect]]`: it would check nothing");
        }
        // This has to follow `dispatch`: `cwd` decides where the registry is written, and it may
        // be read before or after the fixtures.
        check_fixture_paths();
    }

    void read_cwd(const toml::node& node) {
        if (auto cwd = string_of(node, "cwd")) {
            if (*cwd == "repo") {
                scenario_.in_repo = true;
            } else if (*cwd != "home") {
                fault(position_of(node.source()),
                      fmt::format("`cwd` is `{}`, should be `home` or `repo`", *cwd));
            }
        }
    }

    void read_redact(const toml::node& node) {
        const auto* array = node.as_array();
        if (array == nullptr) {
            wrong_type(node, "redact", "an array of `home`, `repo` and `times`");
            return;
        }
        for (const toml::node& item : *array) {
            const auto* text = item.as_string();
            // An item that is not a string matches none of the three words and ends in the same
            // fault as an unknown word, which then names its type instead of its text.
            const std::string_view word = text ? std::string_view(text->get()) : "";
            if (word == "home") {
                // The flags are set, not counted, so a word given twice does no more than once.
                scenario_.redact.home = true;
            } else if (word == "repo") {
                scenario_.redact.repo = true;
            } else if (word == "times") {
                scenario_.redact.times = true;
            } else {
                fault(position_of(item.source()),
                      fmt::format("`redact` holds {}, should hold `home`, `repo` or `times`",
                                  text ? fmt::format("`{}`", word) : std::string(type_name(item))));
            }
        }
    }

    void read_fixtures(const toml::node& node) {
        const auto* table = node.as_table();
        if (table == nullptr) {
            wrong_type(node, "fixtures", "a table");
            return;
        }
        dispatch(*table,
                 {{"host_settings",
                   [this](const toml::node& value) {
                       // Kept for the path check, which runs later and may have to point at the
                       // host settings. Noted before the value is read, so it is set even when the
                       // value is mistyped.
                       host_settings_at_ = position_of(value.source());
                       if (const auto on = bool_of(value, "host_settings")) {
                           scenario_.host_settings = *on;
                       }
                   }},
                  {"context",
                   [this](const toml::node& value) {
                       for (const toml::table* item : tables_of(value, "context")) {
                           read_context(*item);
                       }
                   }},
                  {"registry", [this](const toml::node& value) { read_registry(value); }},
                  {"session",
                   [this](const toml::node& value) {
                       for (const toml::table* item : tables_of(value, "session")) {
                           read_session(*item);
                       }
                   }},
                  {"file",
                   [this](const toml::node& value) {
                       for (const toml::table* item : tables_of(value, "file")) {
                           // Files and directories share one reader and one list; the flag tells
                           // them apart.
                           read_plain(*item, false);
                       }
                   }},
                  {"dir",
                   [this](const toml::node& value) {
                       for (const toml::table* item : tables_of(value, "dir")) {
                           read_plain(*item, true);
                       }
                   }}},
                 " in [fixtures]");
    }

    // An agent identifier becomes a directory name of the fixture: one plain name.
    std::optional<std::string> agent_of(const toml::node& node) {
        // A mistyped agent and a refused name both come back as nothing, with their fault
        // recorded. The test for a plain name is left out for the first, which has no text to
        // test.
        auto agent = string_of(node, "agent");
        if (agent && !is_plain_name(*agent)) {
            fault(position_of(node.source()),
                  fmt::format("`agent` `{}` is not a plain file name (it would leave its "
                              "directory)",
                              *agent));
            return std::nullopt;
        }
        return agent;
    }

    void read_context(const toml::table& table) {
        StoredContext context;
        context.at = position_of(table.source());
        bool has_agent = false;
        dispatch(table,
                 {{"agent",
                   [&](const toml::node& node) {
                       // Set before the value is read: an `agent = 3` is told that it should be a
                       // string, and is not also told that `agent` is missing.
                       has_agent = true;
                       context.agent = agent_of(node).value_or("");
                   }},
                  {"text",
                   [&](const toml::node& node) {
                       context.text = string_of(node, "text").value_or("");
                   }}},
                 " in [[fixtures.context]]");
        if (!has_agent) {
            missing(table, "agent", "a stored context");
        }
        // Added even after a fault, as the path check passes over an entry with an empty agent and
        // can still compare the others.
        scenario_.contexts.push_back(std::move(context));
    }

    // The sentence names `last_active` outright, so a second time key would need the key passed
    // in. A wrong type has its fault from `string_of` and returns early.
    std::optional<FixtureTime> time_of(const toml::node& node) {
        auto text = string_of(node, "last_active");
        if (!text) {
            return std::nullopt;
        }
        if (std::optional<FixtureTime> time = parse_fixture_time(*text)) {
            return time;
        }
        fault(position_of(node.source()),
              fmt::format("`last_active` is `{}`, should be a time before the run such as "
                          "`3h ago` (s, m, h or d) or a timestamp `YYYY-MM-DDTHH:MM:SSZ`",
                          *text));
        return std::nullopt;
    }

    void read_registry(const toml::node& node) {
        const auto* table = node.as_table();
        if (table == nullptr) {
            wrong_type(node, "registry", "a table");
            return;
        }
        AgentRegistry registry;
        registry.at = position_of(table->source());
        dispatch(
            *table,
            {{"last_used",
              [&](const toml::node& value) { registry.last_used = string_of(value, "last_used"); }},
             {"agents",
              [&](const toml::node& value) {
                  for (const toml::table* item : tables_of(value, "agents")) {
                      RegistryAgent agent;
                      bool has_id = false;
                      bool has_time = false;
                      dispatch(*item,
                               {{"id",
                                 [&](const toml::node& id) {
                                     has_id = true;
                                     agent.id = string_of(id, "id").value_or("");
                                 }},
                                {"last_active",
                                 [&](const toml::node& time) {
                                     has_time = true;
                                     if (auto read = time_of(time)) {
                                         // A time that could not be read leaves the default, an
                                         // empty text. The fault behind it keeps the scenario from
                                         // being used.
                                         agent.last_active = std::move(*read);
                                     }
                                 }}},
                               " in a registry agent");
                      if (!has_id) {
                          missing(*item, "id", "a registry agent");
                      }
                      if (!has_time) {
                          missing(*item, "last_active", "a registry agent");
                      }
                      registry.agents.push_back(std::move(agent));
                  }
              }}},
            " in [fixtures.registry]");
        // Assigned when the table has been read, even an empty one: a registry with no agents is
        // still a registry, and its file takes part in the path check.
        scenario_.registry = std::move(registry);
    }

    void read_session(const toml::table& table) {
        SessionRecord session;
        session.at = position_of(table.source());
        bool has_agent = false;
        dispatch(table,
                 {{"agent",
                   [&](const toml::node& node) {
                       has_agent = true;
                       session.agent = agent_of(node).value_or("");
                   }},
                  {"ready",
                   [&](const toml::node& node) {
                       // `true` and, below, `live` repeat the defaults of SessionRecord, so a
                       // mistyped value leaves the record as if the key were not there, next to
                       // its fault.
                       session.ready = bool_of(node, "ready").value_or(true);
                   }},
                  {"state",
                   [&](const toml::node& node) {
                       session.state = string_of(node, "state").value_or("live");
                   }},
                  {"process",
                   [&](const toml::node& node) {
                       const auto process = string_of(node, "process");
                       // An optional without a value is unequal to a word, so a mistyped `process`
                       // passes both tests and gets no second fault.
                       if (process == "exited") {
                           session.process = SessionRecord::Process::exited;
                       } else if (process && *process != "live") {
                           fault(position_of(node.source()),
                                 fmt::format("`process` is `{}`, should be `live` or `exited`",
                                             *process));
                       }
                   }}},
                 " in [[fixtures.session]]");
        if (!has_agent) {
            missing(table, "agent", "a session record");
        }
        scenario_.sessions.push_back(std::move(session));
    }

    void read_plain(const toml::table& table, bool directory) {
        PlainFile file;
        file.directory = directory;
        file.at = position_of(table.source());
        bool has_path = false;
        // The two lambdas are named so that both calls of `dispatch` below can refer to them; they
        // outlive those calls.
        const auto read_path = [&](const toml::node& node) {
            has_path = true;
            const auto path = string_of(node, "path");
            if (!path) {
                return;
            }
            if (const auto refusal = path_refusal(*path)) {
                // The refusal is worded to follow the path in the sentence. `file.path` stays
                // empty, which the path check takes as nothing to compare.
                fault(position_of(node.source()), fmt::format("`path` `{}` {}", *path, *refusal));
                return;
            }
            // Stored in normal form, since the path check compares paths as text and would miss
            // two spellings of one file.
            file.path = normal_relative_path(*path);
        };
        const auto read_text = [&](const toml::node& node) {
            file.text = string_of(node, "text").value_or("");
        };
        if (directory) {
            // `text` has no handler here, so giving a directory a text is reported as an unknown
            // key.
            dispatch(table, {{"path", read_path}}, " in [[fixtures.dir]]");
        } else {
            dispatch(table, {{"path", read_path}, {"text", read_text}}, " in [[fixtures.file]]");
        }
        if (!has_path) {
            missing(table, "path", directory ? "a directory" : "a file");
        }
        scenario_.files.push_back(std::move(file));
    }

    // Every file a fixture writes, by its path in the home; a path met twice, or one that another
    // fixture needs as a directory, is a fault at the later fixture.
    void check_fixture_paths() {
        // The host settings alone can meet nothing.
        if (scenario_.files.empty() && scenario_.contexts.empty() && !scenario_.registry &&
            scenario_.sessions.empty()) {
            return;
        }
        struct Writer {
            std::string what;
            Position at;
            bool directory;
        };
        // The place in the map belongs to whichever fixture was noted first. A sorted map also
        // makes the second pass below go through the paths in a fixed order.
        std::map<std::string, Writer> written;
        const auto note = [&](const std::string& path, const std::string& what, Position at,
                              bool directory) {
            // An empty path belongs to a fixture whose own fault is recorded. Two of them would
            // otherwise be reported as the same file written twice.
            if (path.empty()) {
                return;
            }
            const auto [place, fresh] = written.emplace(path, Writer{what, at, directory});
            // `emplace` keeps the first writer when the path is taken. Two directories may share a
            // path, as `a` given twice under `[[fixtures.dir]]`; a file and a directory, or two
            // files, may not.
            if (!fresh && !(directory && place->second.directory)) {
                fault(at, fmt::format("`{}` would be written twice: by {} and by {} at {}:{}", path,
                                      what, place->second.what, place->second.at.line,
                                      place->second.at.column));
            }
        };
        // The registry goes below the working directory and the host settings below the home. In
        // the home both use `.claude`, but the file names differ, so they do not meet.
        const std::string registry_dir = scenario_.in_repo ? "repo/.claude" : ".claude";
        if (scenario_.host_settings) {
            note(".claude/settings.json",
                 "the host settings (written unless `host_settings = false`)", host_settings_at_,
                 false);
        }
        // From here the order of noting decides which fixture carries the fault: contexts, the
        // registry, session records, then files and directories. A plain file that repeats a
        // session's path is therefore the one pointed at.
        for (const StoredContext& context : scenario_.contexts) {
            if (!context.agent.empty()) {
                note(".kesh/psyches/tracked/agents/" + context.agent + "/live_context.md",
                     "a stored context", context.at, false);
            }
        }
        if (scenario_.registry) {
            note(registry_dir + "/LIVE_AGENT_IDS.json", "the agent registry",
                 scenario_.registry->at, false);
        }
        for (const SessionRecord& session : scenario_.sessions) {
            if (!session.agent.empty()) {
                const std::string dir = ".kesh/quorlery/" + session.agent;
                // One record writes two files, and both are noted: a plain file on either of them
                // is a fault. Two records of one agent meet on both and give two faults.
                note(dir + "/ready", "a session record", session.at, false);
                note(dir + "/info.json", "a session record", session.at, false);
            }
        }
        for (const PlainFile& file : scenario_.files) {
            note(file.path, file.directory ? "a directory" : "a file", file.at, file.directory);
        }
        // A file where another fixture needs a directory.
        for (const auto& [path, writer] : written) {
            // Tries each leading part that ends before a slash: for `a/b/c`, first `a` and then
            // `a/b`. The full path is left to the first pass.
            for (std::size_t slash = path.find('/'); slash != std::string::npos;
                 slash = path.find('/', slash + 1)) {
                const auto parent = written.find(path.substr(0, slash));
                // A parent that nobody wrote needs nothing, and one written as a directory is what
                // the path wants. Only a parent written as a file stands in the way. This waits
                // for the first pass to end, since that file may have been noted after the path
                // inside it.
                if (parent != written.end() && !parent->second.directory) {
                    fault(writer.at,
                          fmt::format("`{}` would be written inside `{}`, which {} at {}:{} "
                                      "writes as a file",
                                      path, parent->first, parent->second.what,
                                      parent->second.at.line, parent->second.at.column));
                }
            }
        }
    }

    // The one key of an expectation that says what it checks.
    struct KindKey {
        std::string_view key;
        const toml::node* node;
    };

    // Works in two steps: the loop sorts the keys into the kind, the optional `golden` and the
    // JSON check, then the kind picks the reader for the value. The value cannot be read in the
    // loop, as its meaning may depend on a key that comes later.
    void read_expectation(const toml::table& table) {
        Expectation expectation;
        expectation.at = position_of(table.source());
        // The first two found: a second is a fault, and more say nothing new.
        std::array<KindKey, 2> kinds{};
        // Goes on counting past the two that are kept, so it must be compared with 1 and not used
        // as an index.
        std::size_t kind_count = 0;
        const toml::node* golden = nullptr;
        const toml::node* json_check = nullptr;
        std::string_view json_check_key;
        for (auto&& [key, node] : table) {
            const std::string_view name = key.str();
            // Both prefixes have 7 characters, so `stderr_contains` leaves `contains`. A prefix
            // with an unlisted check, such as `stdout_matches`, ends in the unknown-key fault.
            const bool stream_check =
                (name.starts_with("stdout_") || name.starts_with("stderr_")) &&
                std::find(std::begin(kStreamChecks), std::end(kStreamChecks), name.substr(7)) !=
                    std::end(kStreamChecks);
            if (name == "exit_code" || name == "stdout" || name == "stderr" || name == "json" ||
                stream_check) {
                if (kind_count < kinds.size()) {
                    kinds[kind_count] = {name, &node};
                }
                ++kind_count;
            } else if (name == "message") {
                expectation.message = string_of(node, "message");
            } else if (name == "golden") {
                golden = &node;
            } else if (std::find(std::begin(kJsonChecks), std::end(kJsonChecks), name) !=
                       std::end(kJsonChecks)) {
                // The later check replaces the earlier one after the fault, so a third is reported
                // against the second.
                if (json_check != nullptr) {
                    fault(position_of(key.source()),
                          fmt::format("a JSON expectation checks one thing: `{}` and `{}` are "
                                      "both given",
                                      json_check_key, name));
                }
                json_check = &node;
                json_check_key = name;
            } else {
                fault(position_of(key.source()),
                      fmt::format("unknown key `{}` in an expectation", name));
            }
        }
        if (kind_count == 0) {
            fault(expectation.at,
                  "an expectation needs one of `exit_code`, `stdout`, `stderr`, "
                  "`stdout_<check>`, `stderr_<check>` or `json`");
            // Without a kind there is no telling how to read `golden` or a JSON check, so the
            // expectation ends here; the same goes for two kinds.
            return;
        }
        if (kind_count > 1) {
            fault(position_of(kinds[1].node->source()),
                  fmt::format("one check per expectation: `{}` and `{}` are both given",
                              kinds[0].key, kinds[1].key));
            return;
        }
        const KindKey kind = kinds[0];
        // The reading goes on after this fault and the next, as the kind itself is known and its
        // value may hold faults of its own.
        if (kind.key != "json" && json_check != nullptr) {
            fault(position_of(json_check->source()),
                  fmt::format("`{}` belongs to a `json` expectation, not to `{}`", json_check_key,
                              kind.key));
        }
        if (golden != nullptr && kind.key != "exit_code" && kind.key != "stdout" &&
            kind.key != "stderr") {
            fault(position_of(golden->source()),
                  fmt::format("`golden` names the golden file of `exit_code`, `stdout` or "
                              "`stderr`, not of `{}`",
                              kind.key));
        }
        // Taken after the checks above: it tells whether reading the value added a fault, not
        // whether the expectation had one before.
        const std::size_t before = errors_.size();
        if (kind.key == "json") {
            read_json_expectation(*kind.node, json_check, json_check_key, expectation);
        } else if (kind.key.starts_with("stdout_") || kind.key.starts_with("stderr_")) {
            StreamText check;
            check.stream = kind.key.starts_with("stdout") ? Stream::out : Stream::err;
            const std::string_view what = kind.key.substr(7);
            // The last arm takes what the others leave, which is `equals` as long as the names
            // match `kStreamChecks`. A name added to that list has to be added here too.
            check.kind = what == "contains"       ? StreamText::Kind::contains
                         : what == "not_contains" ? StreamText::Kind::not_contains
                         : what == "starts_with"  ? StreamText::Kind::starts_with
                         : what == "ends_with"    ? StreamText::Kind::ends_with
                                                  : StreamText::Kind::equals;
            // Only `contains` reads a list: any one of its texts will do.
            const bool many = check.kind == StreamText::Kind::contains;
            if (auto texts = strings_of(*kind.node, kind.key, true)) {
                // A check other than `contains` compares with one text, so `stdout_equals = ["a",
                // "b"]` is refused. An empty list can reach the second test under `contains`
                // alone, and it would leave nothing to look for.
                if (!many && texts->size() != 1) {
                    wrong_type(*kind.node, kind.key, "a string");
                } else if (texts->empty()) {
                    fault(position_of(kind.node->source()),
                          fmt::format("`{}` holds no text", kind.key));
                }
                check.texts = std::move(*texts);
            }
            expectation.check = std::move(check);
        } else {
            read_golden_or_code(kind, golden, expectation);
        }
        // An expectation whose value could not be read is left out. `read_root` allows for that
        // when it finds the list empty.
        if (errors_.size() == before) {
            scenario_.expectations.push_back(std::move(expectation));
        }
    }

    // `golden` as a value asks for a comparison with a file, and the key of the same name says
    // which file. Without the key the name stays empty, which stands for the file beside the
    // scenario.
    void read_golden_or_code(const KindKey& kind, const toml::node* golden,
                             Expectation& expectation) {
        std::optional<std::string> golden_name;
        if (golden != nullptr) {
            golden_name = string_of(*golden, "golden");
            if (golden_name && !is_plain_name(*golden_name)) {
                fault(position_of(golden->source()),
                      fmt::format("`golden` `{}` is not a plain file name", *golden_name));
            }
        }
        const auto* text = kind.node->as_string();
        if (kind.key == "exit_code") {
            if (const auto* number = kind.node->as_integer()) {
                const std::int64_t code = number->get();
                // TOML integers have 64 bits, so the range is tested before the cast. After the
                // fault the narrowed value is still stored, but the expectation is then dropped.
                if (code < INT32_MIN || code > INT32_MAX) {
                    fault(position_of(kind.node->source()),
                          fmt::format("`exit_code` {} does not fit 32 bits", code));
                }
                if (golden != nullptr) {
                    fault(position_of(golden->source()),
                          "`golden` goes with `exit_code = \"golden\"`, not with a number");
                }
                expectation.check = ExitCodeIs{static_cast<std::int32_t>(code)};
                return;
            }
            // `exit_code` takes a number or the word; the number has returned above, so another
            // type or another word is a fault here.
            if (text == nullptr || text->get() != "golden") {
                wrong_type(*kind.node, "exit_code", "a number or \"golden\"");
                return;
            }
            expectation.check = GoldenFile{GoldenFile::Kind::exitcode, golden_name};
            return;
        }
        // For a stream the word is the one value allowed: an exact text goes under `stdout_equals`
        // or `stderr_equals`.
        if (text == nullptr || text->get() != "golden") {
            wrong_type(*kind.node, kind.key, "\"golden\"");
            return;
        }
        expectation.check = GoldenFile{
            kind.key == "stdout" ? GoldenFile::Kind::out : GoldenFile::Kind::err, golden_name};
    }

    // Copies a TOML value into JSON, going into arrays and tables by calling itself. Integers and
    // floats stay apart, so `1` becomes a JSON integer and `1.0` a float.
    std::optional<nlohmann::ordered_json> json_of(const toml::node& node) {
        if (const auto* text = node.as_string()) {
            return nlohmann::ordered_json(text->get());
        }
        if (const auto* number = node.as_integer()) {
            return nlohmann::ordered_json(number->get());
        }
        if (const auto* number = node.as_floating_point()) {
            return nlohmann::ordered_json(number->get());
        }
        if (const auto* flag = node.as_boolean()) {
            return nlohmann::ordered_json(flag->get());
        }
        if (const auto* array = node.as_array()) {
            nlohmann::ordered_json out = nlohmann::ordered_json::array();
            for (const toml::node& item : *array) {
                auto value = json_of(item);
                if (!value) {
                    // One element without a JSON form gives up the whole value. Its fault was
                    // recorded at the element itself, deep as it may be, so nothing is added on
                    // the way out.
                    return std::nullopt;
                }
                out.push_back(std::move(*value));
            }
            return out;
        }
        if (const auto* table = node.as_table()) {
            nlohmann::ordered_json out = nlohmann::ordered_json::object();
            for (auto&& [key, item] : *table) {
                auto value = json_of(item);
                if (!value) {
                    return std::nullopt;
                }
                out[std::string(key.str())] = std::move(*value);
            }
            return out;
        }
        fault(position_of(node.source()), "a date or time has no JSON form: write it as a string");
        return std::nullopt;
    }

    // A bad path does not end the reading: the check is still looked at, so that both faults show
    // at once.
    void read_json_expectation(const toml::node& path_node, const toml::node* check,
                               std::string_view check_key, Expectation& expectation) {
        JsonValue json;
        if (auto path = string_of(path_node, "json")) {
            json.path_text = *path;
            if (auto steps = parse_json_path(*path)) {
                // An empty path is valid and leaves no steps, which makes the check apply to the
                // whole document.
                json.path = std::move(*steps);
            } else {
                fault(position_of(path_node.source()),
                      fmt::format("`json` `{}` is not a path such as `options[0].label`", *path));
            }
        }
        if (check == nullptr) {
            // Placed at the expectation, as a missing key has no place of its own.
            fault(expectation.at,
                  "a `json` expectation needs one of `equals`, `is_string`, `absent`, `length`, "
                  "`starts_with`, `ends_with` or `contains`");
            return;
        }
        using Kind = JsonValue::Kind;
        if (check_key == "equals") {
            json.kind = Kind::equals;
            if (auto value = json_of(*check)) {
                json.value = std::move(*value);
            }
        } else if (check_key == "is_string" || check_key == "absent") {
            json.kind = check_key == "absent" ? Kind::absent : Kind::is_string;
            // `absent = false` would say nothing of what the value should be. A mistyped flag
            // yields nothing here and has its type fault.
            if (const auto on = bool_of(*check, check_key); on && !*on) {
                fault(
                    position_of(check->source()),
                    fmt::format("`{}` can only be true: say what the value is instead", check_key));
            }
        } else if (check_key == "length") {
            json.kind = Kind::length;
            const auto* number = check->as_integer();
            // The null test comes first, as a value that is no integer gives no number to compare.
            // Zero is allowed and asks for an empty value.
            if (number == nullptr || number->get() < 0) {
                wrong_type(*check, "length", "a number of zero or more");
            } else {
                json.value = number->get();
            }
        } else {
            // The three text checks differ in kind alone and share the reading of their text.
            json.kind = check_key == "starts_with" ? Kind::starts_with
                        : check_key == "ends_with" ? Kind::ends_with
                                                   : Kind::contains;
            if (auto text = string_of(*check, check_key)) {
                json.value = std::move(*text);
            }
        }
        expectation.check = std::move(json);
    }

    // This and the next are references to the caller's objects, so a Reader must not outlive the
    // arguments it was made with.
    const fs::path& file_;
    const std::string& source_path_;
    Scenario scenario_;
    std::vector<LoadError> errors_;
    // The start of the file stands in when `host_settings` is not given, since the settings are
    // written by default and a clash with them still needs a place.
    Position host_settings_at_{1, 1};
};

}  // namespace

// Three forms, by what is known: `error: what`, `error: a.toml: what` and, with a place, `error:
// a.toml:3:5: what`.
std::string LoadError::line() const {
    if (file.empty()) {
        return fmt::format("error: {}", what);
    }
    if (at) {
        return fmt::format("error: {}:{}:{}: {}", file, at->line, at->column, what);
    }
    return fmt::format("error: {}: {}", file, what);
}

// The Reader is a temporary that lasts until `read` has returned, which covers its references; the
// result is a value and owns what it holds.
ParsedScenario parse_scenario(std::string_view text, const fs::path& file,
                              const std::string& source_path) {
    return Reader(file, source_path).read(text);
}

}  // namespace golden::scenario
