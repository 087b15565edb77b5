// The floors of the main job: the fourteen tool runs of golden_live with the same fixture files,
// two at a time, doing nothing but spawn, drain both pipes and wait. Three shapes:
//   bare_spawner --thread-per-test <quorl>  golden_live's own: a new thread per test, at most two
//                                           alive, the next started as soon as one ends; the
//                                           test's thread drains both pipes with poll
//   bare_spawner --reader-threads <quorl>   the same threads, each with two more reader threads
//                                           per tool run, one per pipe
//   bare_spawner --workers <quorl>          two long-lived workers, each draining with poll
// With `--repeat <test> <count>` after the tool, each runs `count` copies of that one test's job.
// It talks to the OS directly on purpose: a floor built on the platform layer would hide that
// layer's own cost.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Reads the job list once and hands the jobs to run_job, which builds a throwaway home directory,
// writes the settings and fixture files, lets run_tool start the tool against them and then
// deletes the home. The finished job list is only read, so threads share it without a lock; they
// write to a shared failure flag and to either a queue of ended indexes or a next-job counter.
// Errors inside a job travel as exceptions to the thread running it, which prints them and sets
// the flag that decides the exit code. run_tool must keep its order: spawn, close the child's pipe
// ends, drain, then wait.
extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Job {
    std::vector<std::string> args;                 // after "live"
    bool in_repo = false;                          // run from <home>/repo, created empty
    std::function<void(const fs::path&)> fixture;  // given the sandbox home
};

// Parent directories must already exist, since an ofstream does not create them. A failed open
// leaves the stream in a failed state, so the one test after the write covers that too.
void write_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string utc_text(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // Splits the time into whole days and the seconds left within the day: at 14:00:00 the
    // remainder is 50400 s, which hh_mm_ss turns back into 14, 0 and 0. The text is 20 characters
    // for a four-digit year, well inside the buffer.
    const auto secs = floor<seconds>(time);
    const auto day = floor<days>(secs);
    const year_month_day date{day};
    const hh_mm_ss clock{secs - day};
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02u-%02uT%02ld:%02ld:%02ldZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<long>(clock.hours().count()),
                  static_cast<long>(clock.minutes().count()),
                  static_cast<long>(clock.seconds().count()));
    return text.data();
}

void single_registry(const fs::path& home) {
    fs::create_directories(home / "repo/.claude");
    write_file(home / "repo/.claude/LIVE_AGENT_IDS.json",
               R"({"version":2,"ids":[{"id":"dorvik","last_active":"2026-05-10T14:00:00Z"}],)"
               R"("last_used":"dorvik"})");
}

void three_registry(const fs::path& home) {
    using std::chrono::hours;
    // One clock reading serves all three entries, so their ages stay exactly 120, 3 and 24 hours
    // apart from the same instant. The entries are not in order of age, and last_used names the
    // most recent one.
    const auto now = std::chrono::system_clock::now();
    fs::create_directories(home / "repo/.claude");
    write_file(home / "repo/.claude/LIVE_AGENT_IDS.json",
               R"({"version":2,"ids":[{"id":"ririzidu","last_active":")" +
                   utc_text(now - hours(120)) + R"("},{"id":"dorvik","last_active":")" +
                   utc_text(now - hours(3)) + R"("},{"id":"zovidozi","last_active":")" +
                   utc_text(now - hours(24)) + R"("}],"last_used":"dorvik"})");
}

void session_record(const fs::path& home) {
    const fs::path session = home / ".kesh/quorlery/dorvik";
    fs::create_directories(session);
    write_file(session / "ready", "");
    // The pid is this program's own, so the record names a process that is alive for as long as
    // the tool runs.
    write_file(session / "info.json",
               R"({"quorl_id":"dorvik","started":"2026-05-10T14:00:00Z","mode":"test","pid":)" +
                   std::to_string(::getpid()) +
                   R"(,"session_id":"sess-1","state":"live","parent_pid":null,"parent_id":null,)"
                   R"("agent_id":null,"cwd":null})");
}

void stored_context(const fs::path& home) {
    const fs::path agent = home / ".kesh/psyches/tracked/agents/testid";
    fs::create_directories(agent);
    write_file(agent / "live_context.md", "test context");
}

// The fixtures of tests/golden_live_scenarios.txt, by name.
void add_fixture(const std::string& name, const fs::path& home) {
    if (name == "context") {
        stored_context(home);
    } else if (name == "one_agent") {
        single_registry(home);
    } else if (name == "three_agents") {
        three_registry(home);
    } else if (name == "session") {
        session_record(home);
    } else {
        throw std::runtime_error("unknown fixture " + name);
    }
}

// The scenario list golden_live's unit tests hold against its registry: the same fourteen runs.
std::vector<Job> jobs() {
    std::ifstream file(GOLDEN_SCENARIOS);
    if (!file) {
        // The macro has to expand to a string literal, because the message is built by joining
        // adjacent literals.
        throw std::runtime_error("cannot read " GOLDEN_SCENARIOS);
    }
    std::vector<Job> result;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // Fields are split on whitespace, so no argument can contain a space. The first three are
        // read only to step over them; a line "a b c repo one_agent,session x y" gives in_repo
        // true, two fixtures and the arguments x and y.
        std::istringstream fields(line);
        std::string test, golden, stdout_golden, cwd, fixtures;
        fields >> test >> golden >> stdout_golden >> cwd >> fixtures;
        Job job;
        job.in_repo = cwd == "repo";
        for (std::string arg; fields >> arg;) {
            job.args.push_back(arg);
        }
        std::vector<std::string> names;
        // A dash stands for no fixtures: it becomes an empty list, the loop adds no name, and the
        // job's fixture function then does nothing.
        std::istringstream list(fixtures == "-" ? "" : fixtures);
        for (std::string name; std::getline(list, name, ',');) {
            names.push_back(name);
        }
        // The names are captured by value because the function outlives this loop pass. They are
        // applied in the listed order, which matters for one_agent and three_agents: both write
        // the same registry file, so the later one would win.
        job.fixture = [names](const fs::path& home) {
            for (const std::string& name : names) {
                add_fixture(name, home);
            }
        };
        result.push_back(std::move(job));
    }
    return result;
}

fs::path make_home(std::mt19937_64& random) {
    const fs::path base = fs::temp_directory_path();
    for (;;) {
        const fs::path path = base / (".tmp" + std::to_string(random() % 1'000'000'000));
        // create_directory returns false when the directory already exists, so success means this
        // caller alone owns the name. A clash, with a leftover or with the other running job, just
        // draws another number.
        if (fs::create_directory(path)) {
            return path;
        }
    }
}

std::string settings_text(const std::string& tool) {
    return R"({"env":{"QUORL":")" + tool + R"(","LIVE":")" + tool + R"( live"},"hooks":{}})";
}

// Takes an error number rather than reading errno, which suits both the posix_spawn calls, which
// return their error, and the calls that set errno, whose callers pass it in.
void check(int error, const char* what) {
    if (error != 0) {
        throw std::runtime_error(std::string(what) + ": " + std::strerror(error));
    }
}

// Drains both pipes with one thread and poll until both end.
void drain_with_poll(int out_fd, int err_fd) {
    // Both pipes are watched together because a child that fills one pipe blocks until it is read;
    // emptying stdout to its end first could then wait forever on a child stuck writing to stderr.
    std::array<pollfd, 2> fds = {pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}};
    std::array<char, 65536> buffer{};
    std::string captured_out;
    std::string captured_err;
    int open_pipes = 2;
    while (open_pipes > 0) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            check(errno, "poll");
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            // poll skips negative descriptors and reports no events for them, so a pipe that has
            // ended stays in the array without waking the loop. Any event leads to a read, not
            // just POLLIN: a hang-up may come alone, and only a read returning 0 shows that the
            // data is used up.
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t got = ::read(fds[i].fd, buffer.data(), buffer.size());
            if (got > 0) {
                (i == 0 ? captured_out : captured_err)
                    .append(buffer.data(), static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                // Marks the slot as finished, and open_pipes counts down with it; once both slots
                // are -1 the loop must stop, since poll without a timeout would have nothing left
                // to wake it.
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
}

// Drains one pipe to its end into a string.
void drain_one(int fd, std::string& captured) {
    std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got > 0) {
            captured.append(buffer.data(), static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            ::close(fd);
            return;
        }
    }
}

// Spawns the tool, drains both pipes until they end, and waits; returns the exit status.
int run_tool(const std::string& tool, const Job& job, const fs::path& home, bool reader_threads) {
    // argv will point into these strings, so the vector must be complete before the pointers are
    // taken: growing it later could move the strings and leave the pointers dangling. The same
    // holds for env_texts and envp below.
    std::vector<std::string> texts = {tool, "live"};
    texts.insert(texts.end(), job.args.begin(), job.args.end());
    std::vector<char*> argv;
    for (std::string& text : texts) {
        argv.push_back(text.data());
    }
    // posix_spawn finds the end of the argument and environment arrays by their null entry.
    argv.push_back(nullptr);

    std::vector<std::string> env_texts = {"HOME=" + home.string(), "USERPROFILE=" + home.string(),
                                          "KESH_HOME=" + (home / ".kesh").string()};
    // Inherited values of the three replaced variables are left out, so the child sees each of
    // them once, pointing into the sandbox.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (!text.starts_with("HOME=") && !text.starts_with("USERPROFILE=") &&
            !text.starts_with("KESH_HOME=")) {
            env_texts.emplace_back(text);
        }
    }
    std::vector<char*> envp;
    for (std::string& text : env_texts) {
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);

    int in[2];
    int out[2];
    int err[2];
    // Close-on-exec matters because two jobs may spawn at the same time: a write end leaked into
    // the other job's child would hold this pipe open, and the drain would not end until that
    // child did. The dup2 actions below give the child copies without the flag.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
        ::pipe2(err, O_CLOEXEC) != 0) {
        check(errno, "pipe2");
    }
    posix_spawn_file_actions_t actions;
    check(::posix_spawn_file_actions_init(&actions), "file actions");
    ::posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    ::posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    const std::string repo = (home / "repo").string();
    if (job.in_repo) {
        ::posix_spawn_file_actions_addchdir_np(&actions, repo.c_str());
    }
    pid_t pid = -1;
    // After the spawn the parent closes both ends of the stdin pipe, so the child reads end of
    // file at once, and its own copies of the write ends, without which the drain would never see
    // the pipes end.
    check(::posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), envp.data()),
          "posix_spawn");
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(in[1]);
    ::close(out[1]);
    ::close(err[1]);

    // Each reader fills a string of its own, so no lock is needed, and both are joined before the
    // strings go out of scope. std::ref is required because std::thread would otherwise copy its
    // arguments.
    if (reader_threads) {
        std::string captured_out;
        std::string captured_err;
        std::thread out_reader(drain_one, out[0], std::ref(captured_out));
        std::thread err_reader(drain_one, err[0], std::ref(captured_err));
        out_reader.join();
        err_reader.join();
    } else {
        drain_with_poll(out[0], err[0]);
    }
    int status = 0;
    // Waiting comes after draining, as a child blocked on a full pipe would never exit. The status
    // is waitpid's encoded value: on Linux an exit code of 1 arrives as 256.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            check(errno, "waitpid");
    }
    return status;
}

}  // namespace

// Makes the sandbox home of one job, runs the tool in it and removes it.
void run_job(const std::string& tool, const Job& job, std::mt19937_64& random,
             bool reader_threads) {
    const fs::path home = make_home(random);
    fs::create_directories(home / ".claude");
    write_file(home / ".claude/settings.json", settings_text(tool));
    if (job.in_repo)
        fs::create_directories(home / "repo");
    job.fixture(home);
    // The returned status is not looked at, so a tool that exits nonzero still counts as a job
    // done; only exceptions mark the run as failed.
    run_tool(tool, job, home, reader_threads);
    fs::remove_all(home);
}

// A new thread per job, at most two alive; each ending thread posts itself, and the next job
// starts as soon as one has ended, as golden_live's run loop does.
bool run_thread_per_job(const std::string& tool, const std::vector<Job>& all, bool reader_threads) {
    std::mt19937_64 random(std::random_device{}());
    std::vector<std::uint64_t> seeds;
    // Seeds are drawn up front on the calling thread, because the engine may not be used from
    // several threads at once; each job thread then builds its own engine from its seed.
    for (std::size_t i = 0; i < all.size(); ++i) {
        seeds.push_back(random());
    }
    std::atomic<bool> failed{false};
    std::mutex mutex;
    std::condition_variable posted;
    std::deque<std::size_t> ended;
    // Sized once, so that index i names the same job in all, seeds, threads and ended. Only the
    // calling thread touches threads and alive, which is why neither is guarded by the mutex.
    std::vector<std::thread> threads(all.size());
    std::size_t alive = 0;
    const auto wait_for_one = [&] {
        std::unique_lock lock(mutex);
        posted.wait(lock, [&] { return !ended.empty(); });
        const std::size_t index = ended.front();
        ended.pop_front();
        // Released before the join so that the other job can post its end meanwhile. The index
        // always refers to a thread already stored, since this runs only between starts or after
        // the last one.
        lock.unlock();
        threads[index].join();
        --alive;
    };
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (alive == 2) {
            wait_for_one();
        }
        // The index is captured by value because the loop variable moves on while the thread runs;
        // the other captures are references to locals that outlive it, as every thread is joined
        // before the function returns.
        threads[i] = std::thread([&, i] {
            std::mt19937_64 job_random(seeds[i]);
            // An exception leaving a thread ends the whole process, so it is caught here. The post
            // below then happens for a failed job as well; otherwise wait_for_one would wait for
            // it forever.
            try {
                run_job(tool, all[i], job_random, reader_threads);
            } catch (const std::exception& error) {
                std::fprintf(stderr, "bare_spawner: %s\n", error.what());
                failed = true;
            }
            {
                const std::lock_guard lock(mutex);
                ended.push_back(i);
            }
            posted.notify_one();
        });
        ++alive;
    }
    while (alive > 0) {
        wait_for_one();
    }
    return !failed;
}

// Two long-lived workers taking the next job until none is left.
bool run_two_workers(const std::string& tool, const std::vector<Job>& all) {
    std::atomic<bool> failed{false};
    std::atomic<std::size_t> next{0};
    const auto worker = [&](unsigned seed) {
        std::mt19937_64 random(std::random_device{}() ^ seed);
        try {
            // The atomic increment hands each index to one worker only. With fourteen jobs the
            // indexes 0 to 13 are run, then one worker draws 14, the other 15, and both stop. An
            // exception ends only the loop of the worker it occurs in, while the other goes on
            // taking jobs.
            for (std::size_t i = next++; i < all.size(); i = next++) {
                run_job(tool, all[i], random, false);
            }
        } catch (const std::exception& error) {
            std::fprintf(stderr, "bare_spawner: %s\n", error.what());
            failed = true;
        }
    };
    std::thread first(worker, 1U);
    std::thread second(worker, 2U);
    first.join();
    second.join();
    return !failed;
}

// `count` copies of the job of `test`: the floor of a run of as many scenario files that each
// run that test's command.
std::vector<Job> repeated(const std::vector<Job>& all, std::string_view test, int count) {
    std::ifstream file(GOLDEN_SCENARIOS);
    std::size_t index = 0;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.substr(0, line.find(' ')) == test) {
            return std::vector<Job>(static_cast<std::size_t>(count), all.at(index));
        }
        ++index;
    }
    throw std::runtime_error("no test " + std::string(test) + " in " GOLDEN_SCENARIOS);
}

int main(int argc, char** argv) {
    const std::string_view mode = argc == 3 || argc == 6 ? argv[1] : "";
    const bool repeat = argc == 6 && std::string_view(argv[3]) == "--repeat";
    if ((mode != "--thread-per-test" && mode != "--reader-threads" && mode != "--workers") ||
        (argc == 6 && !repeat)) {
        std::fprintf(stderr,
                     "usage: bare_spawner --thread-per-test|--reader-threads|--workers "
                     "<path to quorl> [--repeat <test> <count>]\n");
        return 2;
    }
    const std::string tool = argv[2];
    const std::vector<Job> all = repeat ? repeated(jobs(), argv[4], std::atoi(argv[5])) : jobs();
    const bool ok = mode == "--workers" ? run_two_workers(tool, all)
                                        : run_thread_per_job(tool, all, mode == "--reader-threads");
    return ok ? 0 : 1;
}
