// host::RunInChild: one extractor run in a forked process, its transcript piped back.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "standin/host_internal.h"

namespace host {

// Runs body in a forked child, so that what it changes in memory stays there, and returns its
// transcript as lines with the exit code, or the negated signal number if a signal ended it. A
// failed pipe or fork gives status -1 and no lines.
ChildRun RunInChild(const std::function<void()>& body) {
  ChildRun run{-1, {}};
  int fds[2];
  if (pipe(fds) != 0) return run;
  // Text left in these buffers would be copied into the child and could be printed twice.
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return run;
  }
  if (child == 0) {
    close(fds[0]);
    std::FILE* sink = fdopen(fds[1], "w");
    EchoTranscript(sink);
    body();
    std::fflush(sink);
    _exit(0);
  }
  // While the parent held a write end open, the loop below would never see end of file.
  close(fds[1]);
  std::FILE* source = fdopen(fds[0], "r");
  std::string line;
  for (int c; (c = std::fgetc(source)) != EOF;) {
    if (c == '\n') {
      run.transcript.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  std::fclose(source);
  int status = 0;
  // Waiting comes after reading: a child blocked on a full pipe would never exit.
  waitpid(child, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  return run;
}

}  // namespace host
