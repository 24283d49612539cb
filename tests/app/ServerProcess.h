#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace pucklane::test {

// pucklane-server on 127.0.0.1 and a free port, for as long as the object
// lives: started and waited for (its "listening on" line), stopped with
// SIGTERM, and killed if it doesn't go.
class ServerProcess {
  public:
    ServerProcess(const std::string& program, const std::string& database, int port = 0) {
        int out[2];
        if (::pipe(out) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // A test that dies takes its server with it.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            const std::string portText = std::to_string(port);
            ::execl(program.c_str(), program.c_str(), "--bind", "127.0.0.1", "--port",
                    portText.c_str(), "--db", database.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        // Its first line says where it listens; ten seconds at most.
        std::string line;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
            pollfd p{out[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[256];
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            line.append(buf, static_cast<std::size_t>(n));
        }
        ::close(out[0]);
        const std::string prefix = "listening on ";
        const std::size_t at = line.find(prefix);
        if (at != std::string::npos) {
            url_ = line.substr(at + prefix.size());
            url_.resize(url_.find_first_of("\r\n"));
        }
    }
    ~ServerProcess() { stop(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // http://127.0.0.1:PORT, empty when it didn't start.
    const std::string& url() const { return url_; }
    int port() const {
        const std::size_t colon = url_.rfind(':');
        return colon == std::string::npos ? 0 : std::stoi(url_.substr(colon + 1));
    }

    void stop(int signal = SIGTERM) {
        if (pid_ <= 0) return;
        ::kill(pid_, signal);
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            ::usleep(50000);
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    std::string url_;
};

}  // namespace pucklane::test
