#include "runtime/platform/dos_names.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "runtime/platform/host_text.hpp"
#include "runtime/platform/printer_sink.hpp"

namespace zam {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

std::string join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

bool entry_exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The host spelling of `component` (code page 437) inside host directory
// `dir` ("" = current directory), or "" when no entry matches.
std::string find_entry(const std::string& dir, const std::string& component) {
    std::string exact = host_text_from_dos(component);
    if (entry_exists(join(dir.empty() ? "." : dir, exact))) return exact;
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return {};
    std::string best;
    std::string dos;
    while (dirent* e = readdir(d)) {
        std::string_view host = e->d_name;
        if (host == "." || host == "..") continue;
        if (!dos_text_from_host(host, dos)) continue;  // no code page 437 spelling
        if (!dos_names_equal(dos, component)) continue;
        if (best.empty() || host < best) best = std::string(host);
    }
    closedir(d);
    return best;
}

DosDeviceKind device_of(const std::string& last, int& port) {
    port = printer_port_of_name(last.c_str());
    if (port >= 0) return DosDeviceKind::printer;
    std::string base;
    for (char c : last) {
        if (c == '.' || c == ':') break;
        base += static_cast<char>(dos_name_upper(static_cast<std::uint8_t>(c)));
    }
    if (base == "NUL") return DosDeviceKind::nul;
    return DosDeviceKind::none;
}

}  // namespace

bool dos_names_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (dos_name_upper(static_cast<std::uint8_t>(a[i])) != dos_name_upper(static_cast<std::uint8_t>(b[i])))
            return false;
    return true;
}

namespace {

bool glob(std::string_view p, std::string_view n) {
    // Iterative glob with one backtrack point for "*".
    std::size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
    while (ni < n.size()) {
        if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = ni;
        } else if (pi < p.size() &&
                   (p[pi] == '?' || dos_name_upper(static_cast<std::uint8_t>(p[pi])) ==
                                        dos_name_upper(static_cast<std::uint8_t>(n[ni])))) {
            ++pi;
            ++ni;
        } else if (star != std::string_view::npos) {
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

}  // namespace

bool dos_wildcard_match(std::string_view pattern, std::string_view name) {
    if (pattern == "*.*") return true;
    if (glob(pattern, name)) return true;
    // "X.*" also finds "X" without an extension, as DOS does.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
        name.find('.') == std::string_view::npos)
        return glob(pattern.substr(0, pattern.size() - 2), name);
    return false;
}

ResolvedName resolve_dos_name(const char* name, bool allow_wildcards) {
    ResolvedName r;
    std::string s = name ? name : "";
    std::size_t pos = 0;
    if (s.size() >= 2 && s[1] == ':' &&
        ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')))
        pos = 2;  // one drive: the prefix means the current directory
    std::string dir;
    if (pos < s.size() && is_separator(s[pos])) {
        dir = "/";
        while (pos < s.size() && is_separator(s[pos])) ++pos;
    }
    std::vector<std::string> parts;
    std::string cur;
    for (; pos < s.size(); ++pos) {
        if (is_separator(s[pos])) {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += s[pos];
        }
    }
    if (parts.empty() && cur.empty()) {
        r.error = 2;
        return r;
    }
    if (cur.empty()) {
        // "DIR\": the name of a directory, not of a file.
        r.error = 2;
        return r;
    }
    for (const std::string& part : parts) {
        if (part == "." || part == "..") {
            dir = join(dir.empty() ? "." : dir, part);
            continue;
        }
        if (part.find_first_of("*?") != std::string::npos) {
            r.error = 3;
            return r;
        }
        std::string found = find_entry(dir, part);
        struct stat st;
        if (found.empty() || stat(join(dir.empty() ? "." : dir, found).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            r.error = 3;
            return r;
        }
        dir = join(dir, found);
    }
    std::string last = cur;
    if (last != "." && last != "..")
        while (last.size() > 1 && last.back() == '.') last.pop_back();
    r.last = last;
    r.directory = dir;
    r.device = device_of(last, r.printer_port);
    if (r.device != DosDeviceKind::none) return r;
    bool wild = last.find_first_of("*?") != std::string::npos;
    if (wild) {
        if (!allow_wildcards) r.error = 2;
        return r;
    }
    std::string found = (last == "." || last == "..") ? last : find_entry(dir, last);
    if (!found.empty()) {
        r.exists = true;
        r.host_path = join(dir, found);
    } else {
        r.host_path = join(dir, host_text_from_dos(last));
    }
    return r;
}

}  // namespace zam
