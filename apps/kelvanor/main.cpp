// Kelvanor's entry point. For now the program answers --version; the application start-up comes later.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("kelvanor %s\n", KELVANOR_VERSION);
      return 0;
    }
  }
  std::printf("kelvanor %s\n", KELVANOR_VERSION);
  return 0;
}
