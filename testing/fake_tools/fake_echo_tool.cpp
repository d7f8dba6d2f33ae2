// Prints its arguments one per line, echoes standard input, exits with the
// status named by --exit=N; --sleep=S waits first (for time-out tests).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  int status = 0;
  bool echo_stdin = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--exit=", 7) == 0)
      status = std::atoi(argv[i] + 7);
    else if (std::strncmp(argv[i], "--sleep=", 8) == 0)
      std::this_thread::sleep_for(std::chrono::duration<double>(std::atof(argv[i] + 8)));
    else if (std::strcmp(argv[i], "--stdin") == 0)
      echo_stdin = true;
    else if (std::strncmp(argv[i], "--err=", 6) == 0)
      std::cerr << (argv[i] + 6) << "\n";
    else
      std::cout << argv[i] << "\n";
  }
  if (echo_stdin) std::cout << std::cin.rdbuf();
  return status;
}
