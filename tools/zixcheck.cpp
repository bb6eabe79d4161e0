// zixcheck: checks the structure of index files and prints a verdict.
//
//   zixcheck [-t TYPE] FILE...
//
// TYPE is the key type code (4 character, 5 date, 8-12 integers and reals);
// without it the type is guessed from the key length and the end marker.
// Exit code 0 when every file is sound, 1 when one is damaged, 2 for wrong
// usage or a file that cannot be read.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/index/index_check.hpp"

int main(int argc, char** argv) {
  std::uint16_t type = 0;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "-t") == 0) {
    type = static_cast<std::uint16_t>(std::atoi(argv[2]));
    first = 3;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: zixcheck [-t TYPE] FILE...\n");
    return 2;
  }
  int status = 0;
  for (int i = first; i < argc; ++i) {
    struct stat st {};
    if (stat(argv[i], &st) != 0 || !S_ISREG(st.st_mode)) {
      std::printf("%s: cannot be read\n", argv[i]);
      status = 2;
      continue;
    }
    zam::IndexCheckResult r = zam::check_index_file(argv[i], type);
    if (r.ok) {
      std::printf("%s: OK: %u entries (end marker included), %u levels, %u pages, entry size %u, "
                  "capacity %u%s\n",
                  argv[i], r.entries, r.levels, r.pages, r.entry_size, r.capacity,
                  r.unique ? ", unique" : "");
      if (r.reachable_pages + 1 < r.pages)
        std::printf("%s: note: %u pages not in the tree\n", argv[i], r.pages - 1 - r.reachable_pages);
      continue;
    }
    if (status == 0) status = 1;
    std::printf("%s: DAMAGED\n", argv[i]);
    for (const std::string& p : r.problems) std::printf("  %s\n", p.c_str());
  }
  return status;
}
