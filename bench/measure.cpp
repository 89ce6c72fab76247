// Runs one command and prints, for it alone, "<exit status> <wall seconds> <peak resident bytes>
// <user + system CPU seconds>".
//
//   measure STDOUT_FILE STDERR_FILE COMMAND [ARGUMENTS...]
//
// The kernel counts the resident set a process had before exec in its peak, so the measuring
// process must be small: a Python parent would add its own 10 MB to every figure. The command's
// standard input is /dev/null; its output and errors go to the files named.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace {

double Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// In the child: points descriptor `target` at `path`, or ends the child.
void Redirect(int target, const char* path, int flags) {
    const int descriptor = open(path, flags, 0644);
    if (descriptor < 0 || dup2(descriptor, target) < 0) _exit(126);
    close(descriptor);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: measure STDOUT_FILE STDERR_FILE COMMAND [ARGUMENTS...]\n");
        return 2;
    }
    const double start = Now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return 1;
    }
    if (child == 0) {
        Redirect(0, "/dev/null", O_RDONLY);
        Redirect(1, argv[1], O_WRONLY | O_CREAT | O_TRUNC);
        Redirect(2, argv[2], O_WRONLY | O_CREAT | O_TRUNC);
        execvp(argv[3], argv + 3);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) < 0) {
        std::perror("wait4");
        return 1;
    }
    const double seconds = Now() - start;
    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const double cpuSeconds =
        static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    std::printf("%d %.6f %ld %.6f\n", exitStatus, seconds, usage.ru_maxrss * 1024L, cpuSeconds);
    return 0;
}
