// mksfx --test as a server for the test_verdict target, which runs the whole extractor on
// the stand-in and so cannot link the builder's extractor session (both define the program
// file's calls). It reads one path per line on standard input and answers each with what
// `mksfx --test PATH` prints, then a line "\x01exit N" (N: --test's exit code), or
// "\x01signal N" when the check crashed. Each check runs in a child of its own, so one
// starts on the extractor's fresh static state as a process of mksfx does, and a crash
// ends only the child.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "builder/checker.h"
#include "builder/failure.h"

namespace {

// What mksfx's main does with --test: the report on standard output, a failure as
// "mksfx: what: why" (here on standard output too, to keep the answer in one stream).
int Check(const std::string& path) {
  try {
    checker::Outcome outcome = checker::Test(path, std::cout);
    std::cout.flush();
    return outcome.bad == 0 ? 0 : 1;
  } catch (const Failure& failure) {
    std::cout << "mksfx: " << failure.what() << "\n";
  } catch (const std::exception& e) {
    std::cout << "mksfx: " << e.what() << "\n";
  }
  std::cout.flush();
  return 1;
}

}  // namespace

int main() {
  std::string path;
  while (std::getline(std::cin, path)) {
    std::fflush(stdout);
    pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) _exit(Check(path));
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    if (WIFEXITED(status)) {
      std::cout << "\x01" "exit " << WEXITSTATUS(status) << std::endl;
    } else {
      std::cout << "\x01" "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << std::endl;
    }
  }
  return 0;
}
