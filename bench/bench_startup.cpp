// How long the window program takes to show its main window, against a bare
// Qt program that shows the same form (startup_bare). Both are started as
// new processes, one after the other and in alternating order, with the
// probe library (startup_probe) preloaded: it reports when the application
// object is set up and when the first window has been painted, then ends the
// process. Measured from just before the process is started, so that
// loading the program and its libraries counts. The goal is that the tool
// needs at most 1.15 times the bare program's time.
//
// Usage: bench_startup [rounds]   (default 40; the platform is "offscreen"
// unless QT_QPA_PLATFORM names another)

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace
{

long long MonotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

struct Run {
    double application = 0; // ms from the start to the application object
    double painted = 0;     // ms from the start to the first painted window
    double processor = 0;   // ms of processor time (user and system)
};

std::vector<std::string> ChildEnvironment()
{
    std::vector<std::string> environment;
    bool platformSet = false;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "LD_PRELOAD=", 11) == 0)
            continue;
        if (std::strncmp(*entry, "QT_QPA_PLATFORM=", 16) == 0)
            platformSet = true;
        environment.emplace_back(*entry);
    }
    if (!platformSet)
        environment.emplace_back("QT_QPA_PLATFORM=offscreen");
    environment.emplace_back(std::string("LD_PRELOAD=") + RURE4_STARTUP_PROBE);
    return environment;
}

Run Start(const char *program)
{
    static const std::vector<std::string> environment = ChildEnvironment();
    std::vector<char *> envp;
    for (const std::string &entry : environment)
        envp.push_back(const_cast<char *>(entry.c_str()));
    envp.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    char *argv[] = {const_cast<char *>(program), nullptr};

    pid_t pid = 0;
    const long long start = MonotonicNanoseconds();
    const int error = posix_spawn(&pid, program, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (error != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", program, std::strerror(error));
        std::exit(1);
    }

    std::string output;
    char buffer[256];
    for (;;) {
        const ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got > 0)
            output.append(buffer, std::size_t(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);

    long long application = 0;
    long long painted = 0;
    if (std::sscanf(output.c_str(), "application %lld\npainted %lld", &application, &painted) !=
            2 ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s did not report its first paint (output: \"%s\")\n", program,
                     output.c_str());
        std::exit(1);
    }
    Run run;
    run.application = double(application - start) / 1e6;
    run.painted = double(painted - start) / 1e6;
    run.processor = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                    double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    return run;
}

double Percentile(std::vector<double> samples, double fraction)
{
    std::sort(samples.begin(), samples.end());
    return samples[static_cast<std::size_t>(fraction * double(samples.size() - 1))];
}

std::vector<double> Field(const std::vector<Run> &runs, double Run::*field)
{
    std::vector<double> values;
    for (const Run &run : runs)
        values.push_back(run.*field);
    return values;
}

void Print(const char *name, const std::vector<Run> &runs)
{
    const std::vector<double> painted = Field(runs, &Run::painted);
    const std::vector<double> application = Field(runs, &Run::application);
    const std::vector<double> processor = Field(runs, &Run::processor);
    std::printf(
        "%-6s window painted: median %6.1f ms, fastest %6.1f ms, 90th percentile %6.1f ms\n", name,
        Percentile(painted, 0.5), Percentile(painted, 0), Percentile(painted, 0.9));
    std::printf("       of which up to the application object: median %5.1f ms; "
                "processor time: median %5.1f ms\n",
                Percentile(application, 0.5), Percentile(processor, 0.5));
}

} // namespace

int main(int argc, char *argv[])
{
    constexpr double GOAL = 1.15;
    constexpr int WARM_UP = 3;
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    std::vector<Run> bare;
    std::vector<Run> tool;
    std::vector<double> ratios;
    for (int round = -WARM_UP; round < rounds; ++round) {
        Run bareRun;
        Run toolRun;
        if (round % 2 == 0) {
            bareRun = Start(RURE4_STARTUP_BARE);
            toolRun = Start(RURE4_STARTUP_TOOL);
        } else {
            toolRun = Start(RURE4_STARTUP_TOOL);
            bareRun = Start(RURE4_STARTUP_BARE);
        }
        if (round < 0)
            continue;
        bare.push_back(bareRun);
        tool.push_back(toolRun);
        ratios.push_back(toolRun.painted / bareRun.painted);
    }

    std::printf("Start-up to the first painted main window, %d rounds, alternating\n", rounds);
    Print("bare", bare);
    Print("rure4", tool);
    const double medianRatio =
        Percentile(Field(tool, &Run::painted), 0.5) / Percentile(Field(bare, &Run::painted), 0.5);
    std::printf("ratio rure4 / bare: of the medians %.2f x, of the fastest %.2f x, "
                "median of the rounds %.2f x\n",
                medianRatio,
                Percentile(Field(tool, &Run::painted), 0) /
                    Percentile(Field(bare, &Run::painted), 0),
                Percentile(ratios, 0.5));
    std::printf("processor time rure4 / bare: %.2f x\n",
                Percentile(Field(tool, &Run::processor), 0.5) /
                    Percentile(Field(bare, &Run::processor), 0.5));
    std::printf("goal: at most %.1f x (ratio of the medians): %s\n", GOAL,
                medianRatio <= GOAL ? "met" : "NOT MET");
    return 0;
}
