/*
 * Runs a program looked up through PATH, with its standard input, output and error on /dev/null,
 * and waits for it to end. It succeeds only when the program exits normally with status 0. The
 * child gets the given environment, or this process's own when none is given.
 */
#include "win32/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace win32 {
namespace {

// The pointers point into strings, which must outlive them and must not change while they are
// used.
std::vector<char*> NullTerminated(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

bool RunAndWait(std::vector<std::string> arguments, std::vector<std::string>* environment) {
  if (arguments.empty()) return false;
  std::vector<char*> argv = NullTerminated(arguments);
  std::vector<char*> envp;
  if (environment != nullptr) envp = NullTerminated(*environment);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(),
                                     environment != nullptr ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  // Waiting is retried when a signal interrupts it; any other failure counts as a failed run.
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace win32
