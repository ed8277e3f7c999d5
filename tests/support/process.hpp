// Runs the lanerush program (or any program) as a child process: its output collected from
// pipes, signals sent to it, its exit waited for with a bound.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// How a child ended: its exit code, or the signal that ended it.
struct ProcessExit {
    bool exited = false;
    int code = -1;
    int signal = 0;
    bool timedOut = false;
    std::string describe() const {
        if (timedOut) return "still running at the time limit";
        if (exited) return "exit code " + std::to_string(code);
        return "signal " + std::to_string(signal);
    }
};

class ChildProcess {
  public:
    // Starts `args[0]` with the rest as its arguments; `env` entries are added to (or replace
    // those of) this process's environment, a null value removes a variable.
    ChildProcess(const std::vector<std::string>& args,
                 const std::map<std::string, std::optional<std::string>>& env = {}) {
        std::map<std::string, std::string> merged;
        for (char** e = environ; *e; ++e) {
            std::string kv = *e;
            const auto eq = kv.find('=');
            if (eq != std::string::npos) merged[kv.substr(0, eq)] = kv.substr(eq + 1);
        }
        for (const auto& [k, v] : env) {
            if (v) {
                merged[k] = *v;
            } else {
                merged.erase(k);
            }
        }
        std::vector<std::string> envText;
        for (const auto& [k, v] : merged) envText.push_back(k + "=" + v);
        std::vector<char*> envp, argv;
        for (auto& s : envText) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::vector<std::string> argsCopy = args;
        for (auto& s : argsCopy) argv.push_back(s.data());
        argv.push_back(nullptr);

        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(err[1]);
        outFd_ = out[0];
        errFd_ = err[0];
    }
    ~ChildProcess() {
        if (pid_ > 0 && !done_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (outFd_ >= 0) close(outFd_);
        if (errFd_ >= 0) close(errFd_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    void signal(int sig) const {
        if (pid_ > 0 && !done_) kill(pid_, sig);
    }

    // Waits for the exit, reading both pipes meanwhile; kills the child at the limit.
    ProcessExit wait(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        ProcessExit result;
        if (pid_ <= 0) return result;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (true) {
            drain(20);
            const pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) break;
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                result.timedOut = true;
                break;
            }
        }
        done_ = true;
        drain(0);
        if (WIFEXITED(status)) {
            result.exited = true;
            result.code = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            result.signal = WTERMSIG(status);
        }
        return result;
    }

    // Reads what the child has written so far, waiting up to `ms` for more.
    void poll(int ms) { drain(ms); }

    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

  private:
    // Reads what is ready on the pipes, waiting up to `ms` for something.
    void drain(int ms) {
        pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
        while (::poll(fds, 2, ms) > 0) {
            bool any = false;
            for (int i = 0; i < 2; ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
                char buf[4096];
                const ssize_t n = read(fds[i].fd, buf, sizeof buf);
                if (n > 0) {
                    (i == 0 ? out_ : err_).append(buf, static_cast<std::size_t>(n));
                    any = true;
                }
            }
            if (!any) break;
            ms = 0;
        }
    }

    pid_t pid_ = -1;
    int outFd_ = -1, errFd_ = -1;
    bool done_ = false;
    std::string out_, err_;
};

// Runs a program to its end.
inline ProcessExit runProcess(const std::vector<std::string>& args, std::string* out = nullptr,
                              std::string* err = nullptr,
                              const std::map<std::string, std::optional<std::string>>& env = {},
                              std::chrono::milliseconds limit = std::chrono::seconds(120)) {
    ChildProcess child(args, env);
    ProcessExit result = child.wait(limit);
    if (out) *out = child.out();
    if (err) *err = child.err();
    return result;
}
