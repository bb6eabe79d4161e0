// Printer sinks behind the DOS devices LPT1 .. LPT4.
//
// State of one port (Sink):
//   unconfigured --first use--> idle (ZAM_LPTn read once)
//   idle --printer_sink_write--> printing (file open / command started)
//   printing(pipe) --printer_sink_end_job--> idle (pipe closed, child reaped)
//   printing(pipe) --child found dead or EPIPE--> idle + `error` (the write
//                    that found it fails; the error code is sticky for
//                    printer_bios_status until the next job starts well)
// A file sink stays open once opened (O_APPEND, unbuffered), so ending a job
// changes nothing for it.
//
// Invariants: `fd` >= 0 exactly while a file is open or a job is running;
// `child` > 0 exactly while a piped job is running; `dirty` means bytes went
// to a running job since the last key wait.
#include "runtime/platform/printer_sink.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace zam {

namespace {

constexpr uint16_t dos_file_not_found = 2;
constexpr uint16_t dos_path_not_found = 3;
constexpr uint16_t dos_too_many_files = 4;
constexpr uint16_t dos_access_denied = 5;
constexpr uint16_t dos_write_fault = 29;

struct Sink {
  bool configured = false;
  bool is_pipe = false;
  std::string target;  // file path or shell command
  int fd = -1;
  pid_t child = -1;
  bool dirty = false;
  uint16_t error = 0;  // last failure, for the status byte
  uint16_t pending = 0;  // failure found at job end, reported by the next write
  int opens = 0;
};

Sink sinks[printer_port_count];
bool any_dirty = false;
// Commands that did not end within the wait at job end: reaped later.
std::vector<pid_t> stragglers;

uint16_t dos_code_of_errno(int err) {
  switch (err) {
    case ENOENT: return dos_path_not_found;
    case ENOTDIR: return dos_path_not_found;
    case EACCES: case EPERM: case EROFS: case EISDIR: return dos_access_denied;
    case EMFILE: case ENFILE: return dos_too_many_files;
    default: return dos_write_fault;
  }
}

void configure(int port, Sink& s) {
  if (s.configured) return;
  s.configured = true;
  char var[] = "ZAM_LPT1";
  var[7] = static_cast<char>('1' + port);
  const char* value = std::getenv(var);
  if (value != nullptr && value[0] == '|') {
    s.is_pipe = true;
    s.target = value + 1;
  } else if (value != nullptr && value[0] != '\0') {
    s.target = value;
  } else {
    s.target = "lpt" + std::to_string(port + 1) + ".prn";
  }
}

void reap_stragglers() {
  for (size_t i = 0; i < stragglers.size();) {
    int status;
    pid_t r = waitpid(stragglers[i], &status, WNOHANG);
    if (r == stragglers[i] || (r < 0 && errno == ECHILD)) {
      stragglers.erase(stragglers.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
}

// The DOS code for a command that ended with `status` before its input was
// complete: the shell's 127 (not found) and 126 (not executable) name the
// cause; anything else is a write fault of the device.
uint16_t code_of_exit(int status) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return dos_file_not_found;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 126) return dos_access_denied;
  return dos_write_fault;
}

// Waits for the child for up to `ms` milliseconds.  True with *status when
// it ended.
bool wait_child(pid_t child, int ms, int* status) {
  for (int waited = 0;; waited += 2) {
    pid_t r = waitpid(child, status, WNOHANG);
    if (r == child) return true;
    if (r < 0 && errno != EINTR) {
      *status = 0;
      return true;  // not our child any more: nothing to wait for
    }
    if (waited >= ms) return false;
    struct timespec pause = {0, 2'000'000};
    nanosleep(&pause, nullptr);
  }
}

void end_pipe_job(Sink& s, int wait_ms) {
  if (s.child <= 0) return;
  close(s.fd);
  s.fd = -1;
  int status = 0;
  if (wait_child(s.child, wait_ms, &status)) {
    if (WIFEXITED(status) && (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127)) {
      // The command never ran: what it was given is lost, so the next write
      // says so instead of printing into the void again.
      s.pending = code_of_exit(status);
      s.error = s.pending;
    }
  } else {
    stragglers.push_back(s.child);
  }
  s.child = -1;
  s.dirty = false;
}

uint16_t start_pipe_job(Sink& s) {
  reap_stragglers();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return dos_code_of_errno(errno);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  // The command's own messages ("request id is ...") would land on the
  // program's screen; the sink is its input only.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The child starts with SIGPIPE at its default even if we block it.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t deflt;
  sigemptyset(&deflt);
  sigaddset(&deflt, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &deflt);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  char sh[] = "/bin/sh";
  char dash_c[] = "-c";
  std::string command = s.target;
  char* argv[] = {sh, dash_c, command.data(), nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(fds[0]);
  if (rc != 0) {
    close(fds[1]);
    return dos_code_of_errno(rc);
  }
  s.fd = fds[1];
  s.child = pid;
  return 0;
}

// write() with SIGPIPE held back: a closed pipe answers EPIPE, and a SIGPIPE
// raised by this write is taken back out of the pending set (rather than
// ignoring SIGPIPE for the whole process, which would change it for every
// library and child we start), so the default
// action (ending the process) never happens and a handler never sees it.
ssize_t write_no_sigpipe(int fd, const void* data, size_t length) {
  sigset_t pipe_set, old_mask, pending;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  sigpending(&pending);
  bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old_mask);
  ssize_t n;
  do {
    n = write(fd, data, length);
  } while (n < 0 && errno == EINTR);
  int saved = errno;
  // The kernel raises SIGPIPE also for a write that took part of its bytes
  // before the reader went away, so look at the pending set, not at errno.
  sigpending(&pending);
  if (!was_pending && sigismember(&pending, SIGPIPE) == 1) {
    struct timespec zero = {0, 0};
    while (sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  errno = saved;
  return n;
}

uint16_t open_file_sink(Sink& s) {
  // Non-blocking open: a named pipe nobody reads (ZAM_LPT1=/tmp/fifo) would
  // otherwise hang the program here; it answers ENXIO instead.  Writes
  // block again as usual.
  int fd = open(s.target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return errno == ENXIO ? dos_write_fault : dos_code_of_errno(errno);
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  s.fd = fd;
  return 0;
}

}  // namespace

int printer_port_of_name(const char* name) {
  if (name == nullptr) return -1;
  // DOS finds a device whatever extension or drive-less path suffix follows
  // the device name: "LPT1", "lpt1:", "LPT1.TXT" are all the device.
  char base[8] = {};
  size_t n = 0;
  while (name[n] != '\0' && name[n] != '.' && name[n] != ':' && n < sizeof base - 1) {
    char c = name[n];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    base[n++] = c;
  }
  if (name[n] != '\0' && name[n] != '.' && name[n] != ':') return -1;
  if (std::strcmp(base, "PRN") == 0) return 0;
  if (n == 4 && std::strncmp(base, "LPT", 3) == 0 && base[3] >= '1' && base[3] <= '4') {
    return base[3] - '1';
  }
  return -1;
}

uint16_t printer_sink_open(int port) {
  if (port < 0 || port >= printer_port_count) return dos_file_not_found;
  Sink& s = sinks[port];
  configure(port, s);
  ++s.opens;
  return 0;
}

void printer_sink_close(int port) {
  if (port < 0 || port >= printer_port_count) return;
  Sink& s = sinks[port];
  if (s.opens > 0) --s.opens;
  if (s.opens == 0) printer_sink_end_job(port);
}

uint16_t printer_sink_write(int port, const void* data, size_t length, size_t* written) {
  *written = 0;
  if (port < 0 || port >= printer_port_count) return dos_write_fault;
  Sink& s = sinks[port];
  configure(port, s);
  if (s.pending != 0) {
    uint16_t code = s.pending;
    s.pending = 0;
    return code;
  }
  if (length == 0) return 0;
  if (s.fd < 0) {
    uint16_t code = s.is_pipe ? start_pipe_job(s) : open_file_sink(s);
    if (code != 0) {
      s.error = code;
      return code;
    }
    s.error = 0;
  }
  if (s.is_pipe) {
    // A command that already ended cannot take more: fail now rather than
    // fill a pipe nobody reads.
    int status = 0;
    pid_t r = waitpid(s.child, &status, WNOHANG);
    if (r == s.child) {
      close(s.fd);
      s.fd = -1;
      s.child = -1;
      s.dirty = false;
      s.error = code_of_exit(status);
      return s.error;
    }
  }
  const char* p = static_cast<const char*>(data);
  while (*written < length) {
    // A file sink may be a named pipe or a device too: no SIGPIPE either.
    ssize_t n = write_no_sigpipe(s.fd, p + *written, length - *written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      uint16_t code = (n < 0 && errno != EPIPE) ? dos_code_of_errno(errno) : dos_write_fault;
      if (s.is_pipe) {
        close(s.fd);
        s.fd = -1;
        int status = 0;
        if (wait_child(s.child, 200, &status)) {
          if (WIFEXITED(status)) code = code_of_exit(status);
        } else {
          stragglers.push_back(s.child);
        }
        s.child = -1;
        s.dirty = false;
      }
      s.error = code;
      return code;
    }
    *written += static_cast<size_t>(n);
  }
  if (s.is_pipe) {
    s.dirty = true;
    any_dirty = true;
  }
  return 0;
}

void printer_sink_end_job(int port) {
  if (port < 0 || port >= printer_port_count) return;
  Sink& s = sinks[port];
  if (s.is_pipe) end_pipe_job(s, 3000);
}

void printer_sinks_end_jobs() {
  for (int port = 0; port < printer_port_count; ++port) printer_sink_end_job(port);
  any_dirty = false;
}

void printer_sinks_key_wait() {
  if (!any_dirty) return;
  for (Sink& s : sinks) {
    if (s.dirty) end_pipe_job(s, 3000);
  }
  any_dirty = false;
}

uint8_t printer_bios_status(int port) {
  constexpr uint8_t ready = 0x90, io_error = 0x08;
  if (port < 0 || port >= printer_port_count) return io_error;
  Sink& s = sinks[port];
  configure(port, s);
  if (s.error != 0 || s.pending != 0) return io_error;
  if (s.is_pipe || s.fd >= 0) return ready;
  // A file sink not yet opened: ready when the file, or else its
  // directory, may be written.
  if (access(s.target.c_str(), W_OK) == 0) return ready;
  if (errno != ENOENT) return io_error;
  std::string dir = s.target;
  size_t slash = dir.rfind('/');
  dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : dir.substr(0, slash));
  return access(dir.c_str(), W_OK) == 0 ? ready : io_error;
}

void printer_sinks_reset() {
  printer_sinks_end_jobs();
  for (Sink& s : sinks) {
    if (s.fd >= 0) close(s.fd);
    s = Sink{};
  }
  any_dirty = false;
  reap_stragglers();
}

}  // namespace zam
