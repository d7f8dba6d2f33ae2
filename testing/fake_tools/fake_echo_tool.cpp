// Prints its arguments one per line, echoes standard input, exits with the
// status named by --exit=N; --sleep=S waits first (for time-out tests),
// --child-sleep=S also leaves a copy of itself that sleeps on the same
// output, --pwd prints the folder it runs in (UTF-8).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "sim_link.h"

int main(int argc, char** argv_in) {
  // Arguments and output as UTF-8 bytes on Windows too, as the tests send them.
  const std::vector<std::string> args = sim_link::arguments(argc, argv_in);
  sim_link::binary_stdio();
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  int status = 0;
  bool echo_stdin = false;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    if (std::strncmp(argv[i], "--exit=", 7) == 0)
      status = std::atoi(argv[i] + 7);
    else if (std::strncmp(argv[i], "--sleep=", 8) == 0)
      std::this_thread::sleep_for(std::chrono::duration<double>(std::atof(argv[i] + 8)));
    else if (std::strncmp(argv[i], "--child-sleep=", 14) == 0) {
      const std::string seconds = argv[i] + 14;
      if (!sim_link::start_sharing_output(sim_link::self_path(), {"--sleep=" + seconds})) return 125;
      std::this_thread::sleep_for(std::chrono::duration<double>(std::atof(seconds.c_str())));
    } else if (std::strcmp(argv[i], "--pwd") == 0) {
      const std::u8string here = std::filesystem::current_path().u8string();
      std::cout << std::string(here.begin(), here.end()) << "\n";
    } else if (std::strcmp(argv[i], "--stdin") == 0)
      echo_stdin = true;
    else if (std::strncmp(argv[i], "--err=", 6) == 0)
      std::cerr << (argv[i] + 6) << "\n";
    else
      std::cout << argv[i] << "\n";
  }
  if (echo_stdin) std::cout << std::cin.rdbuf();
  return status;
}
