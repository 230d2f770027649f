#pragma once

// The benchmarks' common pieces: the summary table that `make bench` prints at the end, and the
// busy-looping processes of the loaded condition.
//
// Each figure that has a goal is appended, as one tab-separated line (figure, ours, anchor,
// ratio, goal, met), to the file named by FERNWICK_BENCH_TABLE when that is set; bench/run-all.sh
// sets it and prints the lines as one table after the last benchmark.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fernwick::bench {

enum class Goal { AtMost, AtLeast };

// Appends one row and returns whether the goal is met.
inline bool tableRow(std::string const& figure, std::string const& ours, std::string const& anchor, double ratio,
    Goal goal, double bound)
{
    bool const met = goal == Goal::AtMost ? ratio <= bound : ratio >= bound;
    if (char const* path = std::getenv("FERNWICK_BENCH_TABLE"); path && *path) {
        if (FILE* table = std::fopen(path, "a")) {
            std::fprintf(table, "%s\t%s\t%s\t%.2f\t%s %.2f\t%s\n", figure.c_str(), ours.c_str(), anchor.c_str(), ratio,
                goal == Goal::AtMost ? "<=" : ">=", bound, met ? "yes" : "NO");
            std::fclose(table);
        }
    }
    return met;
}

// Processes of normal priority that loop without sleeping, twice as many as cores, for the
// lifetime of this object. They end with it, and with this process if it dies first.
class BusyProcesses {
public:
    BusyProcesses()
    {
        long const cores = std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN));
        for (long i = 0; i < 2 * cores; ++i) {
            pid_t const child = ::fork();
            if (child == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (::getppid() == 1)
                    ::_exit(0);
                for (;;)
                    asm volatile("" ::: "memory");
            }
            if (child > 0)
                m_children.push_back(child);
        }
    }
    ~BusyProcesses()
    {
        for (pid_t child : m_children)
            ::kill(child, SIGKILL);
        for (pid_t child : m_children)
            ::waitpid(child, nullptr, 0);
    }
    BusyProcesses(BusyProcesses const&) = delete;
    BusyProcesses& operator=(BusyProcesses const&) = delete;
    [[nodiscard]] std::size_t count() const { return m_children.size(); }

private:
    std::vector<pid_t> m_children;
};

}
