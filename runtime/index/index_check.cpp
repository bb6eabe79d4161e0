#include "runtime/index/index_check.hpp"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "runtime/index/index_format.hpp"
#include "runtime/index/key_type.hpp"

namespace zam {

namespace {

// Deeper than this the engine's path cannot follow; the checker stops there
// as well so that a damaged file cannot make it recurse without end.
constexpr std::uint32_t kMaxLevels = 10;
constexpr std::size_t kMaxProblems = 20;

struct Checker {
  Checker(const std::uint8_t* d, std::size_t n, std::uint16_t t) : data(d), size(n), key_type(t) {}
  const std::uint8_t* data;
  std::size_t size;
  std::uint16_t key_type;
  IndexCheckResult r;
  std::uint16_t es = 0, kl = 0;
  std::vector<std::uint8_t> seen;  // per page: visited
  bool have_last = false;
  std::vector<std::uint8_t> last_key;
  std::uint32_t last_recno = 0;
  std::int64_t leaf_depth = -1;
  bool end_seen = false;
  std::vector<std::uint8_t> end_key;

  void problem(const std::string& s) {
    if (r.problems.size() < kMaxProblems) r.problems.push_back(s);
  }
  static std::string hex(std::uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%08Xh", v);
    return b;
  }
  // (key a, recno ra) vs (key b, recno rb)
  int cmp(const std::uint8_t* a, std::uint32_t ra, const std::uint8_t* b, std::uint32_t rb) const {
    int c = compare_keys(key_type, a, b, kl);
    if (c != 0) return c;
    return ra < rb ? -1 : (ra > rb ? 1 : 0);
  }
  bool page_ok(std::uint32_t off) const {
    return off % kIndexPageSize == 0 && off >= kIndexPageSize && off < size;
  }

  // Visits the subtree at `off` on `level` (1 = root); returns false when it
  // could not be read.  `bound`: separator of this subtree (null for none).
  void visit(std::uint32_t off, std::uint32_t level, const std::uint8_t* bound_key,
             std::uint32_t bound_recno, const std::string& where) {
    if (!page_ok(off)) {
      problem(where + ": page offset " + hex(off) + " outside the file or not a page boundary");
      return;
    }
    std::uint32_t pno = off / kIndexPageSize;
    if (seen[pno]) {
      problem(where + ": page " + hex(off) + " reached twice (cycle or shared child)");
      return;
    }
    seen[pno] = 1;
    ++r.reachable_pages;
    const std::uint8_t* p = data + off;
    std::uint16_t type = page_type(p), n = page_count(p);
    if (type != kBranchPage && type != kLeafPage) {
      problem("page " + hex(off) + ": page type " + std::to_string(type));
      return;
    }
    if (level == 1 && type != kBranchPage) problem("root page " + hex(off) + " is not a branch page");
    if (n > r.capacity) {
      problem("page " + hex(off) + ": " + std::to_string(n) + " entries, capacity " +
              std::to_string(r.capacity));
      if (n > max_entries_in_page(es)) return;
    }
    if (type == kLeafPage) {
      if (leaf_depth < 0) leaf_depth = level;
      else if (leaf_depth != level)
        problem("leaf " + hex(off) + " at depth " + std::to_string(level) + ", others at " +
                std::to_string(leaf_depth));
      if (level > r.levels) r.levels = level;
      for (std::uint16_t k = 1; k <= n; ++k) {
        const std::uint8_t* e = page_entry(p, es, k);
        std::uint32_t rec = entry_recno(e, kl);
        if (entry_pointer(e) != rec)
          problem("leaf " + hex(off) + " entry " + std::to_string(k) + ": record numbers differ");
        if (end_seen) problem("leaf " + hex(off) + " entry " + std::to_string(k) + ": after the end marker");
        if (have_last && cmp(last_key.data(), last_recno, entry_key(e), rec) >= 0)
          problem("leaf " + hex(off) + " entry " + std::to_string(k) + ": out of order");
        if (bound_key && cmp(entry_key(e), rec, bound_key, bound_recno) > 0)
          problem("leaf " + hex(off) + " entry " + std::to_string(k) + ": above its separator");
        if (rec == kEndRecord) {
          if (std::memcmp(entry_key(e), end_key.data(), kl) != 0)
            problem("leaf " + hex(off) + ": record FFFFFFFFh without the end-marker key");
          end_seen = true;
        }
        last_key.assign(entry_key(e), entry_key(e) + kl);
        last_recno = rec;
        have_last = true;
        ++r.entries;
      }
      return;
    }
    if (n == 0) problem("branch page " + hex(off) + " is empty");
    if (level >= kMaxLevels) {
      problem("branch page " + hex(off) + " at depth " + std::to_string(level) + ": tree too deep");
      return;
    }
    for (std::uint16_t k = 1; k <= n; ++k) {
      const std::uint8_t* e = page_entry(p, es, k);
      std::uint32_t rec = entry_recno(e, kl);
      if (k > 1) {
        const std::uint8_t* prev = page_entry(p, es, k - 1);
        if (cmp(entry_key(prev), entry_recno(prev, kl), entry_key(e), rec) >= 0)
          problem("branch " + hex(off) + " entry " + std::to_string(k) + ": separators out of order");
      }
      if (bound_key && cmp(entry_key(e), rec, bound_key, bound_recno) > 0)
        problem("branch " + hex(off) + " entry " + std::to_string(k) + ": above its parent's separator");
      visit(entry_pointer(e), level + 1, entry_key(e), rec,
            "branch " + hex(off) + " entry " + std::to_string(k));
    }
  }

  IndexCheckResult run() {
    r.pages = static_cast<std::uint32_t>(size / kIndexPageSize);
    if (size < kIndexHeaderBytes) {
      problem("shorter than 36 bytes: not an index file");
      return r;
    }
    if (!signature_matches(data)) {
      problem("signature is not \"TOLVEIIIZIX \": not an index file");
      return r;
    }
    IndexHeader h = decode_index_header(data);
    r.entry_size = es = h.entry_size;
    r.capacity = h.capacity;
    r.unique = h.unique;
    if (size % kIndexPageSize != 0) problem("file length " + std::to_string(size) + " is not a multiple of 4096");
    if (size < 3 * kIndexPageSize) problem("fewer than three pages");
    if (es < 9 || es > kMaxCharacterKey + 8) {
      problem("entry size " + std::to_string(es) + " impossible");
      return r;
    }
    kl = static_cast<std::uint16_t>(es - 8);
    if (!key_type_valid(key_type, kl)) {
      problem("key type " + std::to_string(key_type) + " cannot have keys of " + std::to_string(kl) + " bytes");
      return r;
    }
    if (h.capacity != page_capacity_for(es)) {
      problem("page capacity " + std::to_string(h.capacity) + ", entry size " + std::to_string(es) +
              " gives " + std::to_string(page_capacity_for(es)));
      r.capacity = page_capacity_for(es);
    }
    if (h.unique > 1) problem("unique flag " + std::to_string(h.unique));
    end_key.resize(kl);
    end_marker_key(key_type, kl, end_key.data());
    seen.assign(r.pages + 1, 0);
    visit(h.root_offset, 1, nullptr, 0, "root");
    if (!end_seen) problem("no end-marker entry as the last entry");
    r.ok = r.problems.empty();
    return r;
  }
};

std::uint16_t guess_key_type(const std::uint8_t* data, std::size_t size, std::vector<std::uint16_t>& alts) {
  if (size < kIndexHeaderBytes) return kKeyCharacter;
  std::uint16_t kl = static_cast<std::uint16_t>(ix_get16(data + 0x1A) - 8);
  switch (kl) {
    case 2: alts = {kKeyUnsigned16, kKeySigned16, kKeyCharacter}; break;
    case 4: alts = {kKeyUnsigned32, kKeyDate, kKeySigned32, kKeyCharacter}; break;
    case 8: alts = {kKeyReal, kKeyCharacter}; break;
    default: alts = {kKeyCharacter}; break;
  }
  return alts.front();
}

}  // namespace

IndexCheckResult check_index_bytes(const std::uint8_t* data, std::size_t size, std::uint16_t key_type) {
  if (key_type != 0) return Checker(data, size, key_type).run();
  std::vector<std::uint16_t> alts;
  guess_key_type(data, size, alts);
  IndexCheckResult first;
  for (std::size_t i = 0; i < alts.size(); ++i) {
    IndexCheckResult r = Checker(data, size, alts[i]).run();
    if (r.ok) return r;
    if (i == 0) first = r;
  }
  return first;
}

IndexCheckResult check_index_file(const std::string& path, std::uint16_t key_type) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    IndexCheckResult r;
    r.problems.push_back("cannot open " + path);
    return r;
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return check_index_bytes(bytes.data(), bytes.size(), key_type);
}

std::vector<IndexEntryImage> index_entries(const std::uint8_t* data, std::size_t size) {
  std::vector<IndexEntryImage> out;
  if (size < 3 * kIndexPageSize || !signature_matches(data)) return out;
  IndexHeader h = decode_index_header(data);
  if (h.entry_size < 9 || h.entry_size > kMaxCharacterKey + 8) return out;
  std::uint16_t kl = static_cast<std::uint16_t>(h.entry_size - 8);
  std::size_t pages = size / kIndexPageSize;
  std::vector<std::uint8_t> seen(pages + 1, 0);
  // Iterative depth-first walk, children left to right.
  struct Frame { std::uint32_t off; std::uint16_t next; std::uint32_t depth; };
  std::vector<Frame> stack{{h.root_offset, 1, 1}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.off % kIndexPageSize || f.off < kIndexPageSize || f.off >= size) return {};
    const std::uint8_t* p = data + f.off;
    std::uint16_t n = page_count(p);
    if (n > max_entries_in_page(h.entry_size) || f.depth > kMaxLevels) return {};
    if (f.next == 1) {
      if (seen[f.off / kIndexPageSize]) return {};
      seen[f.off / kIndexPageSize] = 1;
    }
    if (page_type(p) == kLeafPage) {
      for (std::uint16_t k = 1; k <= n; ++k) {
        const std::uint8_t* e = page_entry(p, h.entry_size, k);
        std::uint32_t rec = entry_recno(e, kl);
        if (rec != kEndRecord) out.push_back({rec, std::vector<std::uint8_t>(e + 4, e + 4 + kl)});
      }
      stack.pop_back();
      continue;
    }
    if (page_type(p) != kBranchPage) return {};
    if (f.next > n) {
      stack.pop_back();
      continue;
    }
    std::uint32_t child = entry_pointer(page_entry(p, h.entry_size, f.next));
    std::uint32_t depth = f.depth + 1;
    ++f.next;
    stack.push_back({child, 1, depth});
  }
  return out;
}

}  // namespace zam
