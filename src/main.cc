// The entry point: builds the run time and runs the program's main procedure.
#include <cstdio>
#include <unistd.h>

int main(int argc, char**) {
  if (argc > 1) {
    std::fprintf(stderr, "tollery: takes no arguments; it works on the files of the current directory\n");
    return 2;
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "tollery: needs a terminal (standard input and output must be a tty)\n");
    return 2;
  }
  std::printf("Tollery\n");
  return 0;
}
