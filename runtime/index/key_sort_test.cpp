// The build's item sort against a plain comparison sort of the same keys:
// name-like keys (long shared beginnings, blank runs, many equal keys) in
// groups small enough to be sorted where their bytes are copied together and
// too large for that, with and without scratch memory.
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/index/key_sort.hpp"
#include "runtime/index/key_type.hpp"

namespace zam {
namespace {

struct Keys {
  std::vector<std::uint8_t> bytes;
  std::uint16_t length;
};

// n keys of `length` bytes: a last name from a few stems, blanks, a first
// name; `stems` 1 gives one huge group of equal beginnings.
Keys name_keys(std::size_t n, std::uint16_t length, int stems, std::uint32_t seed) {
  static const char* first[] = {"ANNA", "HANS", "PETER", "KLAUS", "URSULA", "MONIKA", "JUERGEN", "WOLFGANGUS"};
  static const char* ends[] = {"ER", "ANN", "MANN", "T", "KE", "BERG", "HARDT", "EL", "INGER", "ERHOFERSTEIN"};
  std::mt19937 rng(seed);
  Keys k{std::vector<std::uint8_t>(n * length, ' '), length};
  for (std::size_t i = 0; i < n; ++i) {
    std::string last = "SCHNEID";
    last += std::to_string(rng() % stems);
    last += ends[rng() % 10];
    if (rng() % 20 == 0) {
      last += '-';
      last += ends[rng() % 10];
    }
    std::string f = first[rng() % 8];
    std::uint8_t* p = &k.bytes[i * length];
    std::memcpy(p, last.data(), std::min<std::size_t>(last.size(), 25));
    if (length > 25) std::memcpy(p + 25, f.data(), std::min<std::size_t>(f.size(), length - 25));
  }
  return k;
}

TEST(KeySort, AgreesWithAComparisonSortOfTheKeys) {
  struct Case {
    const char* what;
    std::size_t n;
    std::uint16_t length;
    int stems;
  } cases[] = {
      {"small", 40, 51, 3},
      {"groups copied together", 5000, 51, 20},
      {"radix-sized groups", 150000, 51, 2},
      {"one group larger than the local room", 60000, 51, 1},
      {"keys ending inside a word", 20000, 37, 5},
  };
  for (const Case& c : cases) {
    Keys k = name_keys(c.n, c.length, c.stems, 3);
    KeyArea area{k.bytes.data(), k.length, k.length, kKeyCharacter};
    for (bool shuffled : {false, true}) {
      std::vector<SortItem> items(c.n);
      for (std::size_t i = 0; i < c.n; ++i)
        items[i] = {character_prefix(&k.bytes[i * k.length], k.length), static_cast<std::uint32_t>(i + 1),
                    static_cast<std::uint32_t>(i)};
      if (shuffled) std::shuffle(items.begin(), items.end(), std::mt19937(5));
      std::vector<SortItem> expect = items;
      std::sort(expect.begin(), expect.end(), [&](const SortItem& a, const SortItem& b) {
        int d = std::memcmp(area.key(a), area.key(b), k.length);
        return d != 0 ? d < 0 : a.recno < b.recno;
      });
      for (bool with_scratch : {false, true}) {
        std::vector<SortItem> got = items, scratch(c.n);
        sort_items(got.data(), got.size(), area, with_scratch ? scratch.data() : nullptr);
        bool same = got.size() == expect.size();
        for (std::size_t i = 0; same && i < got.size(); ++i)
          same = got[i].recno == expect[i].recno && got[i].index == expect[i].index &&
                 got[i].prefix == expect[i].prefix;
        EXPECT_TRUE(same) << c.what << (shuffled ? ", shuffled" : ", in record order")
                          << (with_scratch ? ", scratch" : ", no scratch");
      }
    }
  }
}

}  // namespace
}  // namespace zam
