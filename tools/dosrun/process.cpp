/*
 * Runs a child with its stdout and stderr joined in one pipe, and alternates between reading that
 * pipe and asking whether the child has ended, until it exits or its deadline passes. Reading
 * during the run is necessary, because a full pipe would block the child.
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace dosrun {
namespace {

double secondsNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& arguments, int timeoutSeconds,
                         const std::vector<std::string>& environment)
{
    ProcessResult result;
    int pipeEnds[2];
    if (arguments.empty() || pipe(pipeEnds) != 0) return result;
    pid_t child = fork();
    if (child < 0) return result;
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        dup2(pipeEnds[1], STDERR_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0) dup2(devNull, STDIN_FILENO);
        // putenv keeps the pointer, which is fine here as the strings last until execvp.
        for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
        std::vector<char*> argv;
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails. _exit skips the parent's exit handlers and unflushed
        // buffers, which fork duplicated.
        _exit(127);
    }
    // While the parent held this end open, reading could never reach end of file.
    close(pipeEnds[1]);
    result.started = true;
    double deadline = timeoutSeconds > 0 ? secondsNow() + timeoutSeconds : 0;
    char buffer[4096];
    bool outputOpen = true;
    int status = 0;
    for (;;) {
        if (outputOpen) {
            pollfd watch{pipeEnds[0], POLLIN, 0};
            // The 50 ms limit keeps a silent child from delaying the exit and deadline checks
            // below.
            if (poll(&watch, 1, 50) > 0) {
                ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
                if (n > 0)
                    result.output.append(buffer, static_cast<size_t>(n));
                else
                    outputOpen = false;
            }
        } else {
            usleep(20000);
        }
        if (waitpid(child, &status, WNOHANG) == child) break;
        if (deadline > 0 && secondsNow() > deadline) {
            result.timedOut = true;
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
    }
    // Collects what was still in the pipe when the child ended.
    while (outputOpen) {
        ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        result.output.append(buffer, static_cast<size_t>(n));
    }
    close(pipeEnds[0]);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    // A silent 127 is what the failed execvp above produces.
    if (result.exitCode == 127 && result.output.empty()) result.started = false;
    return result;
}

bool programOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    std::stringstream folders(path);
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // An empty PATH entry means the current directory.
        std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return true;
    }
    return false;
}

}  // namespace dosrun
