// Find-first and find-next on the host's directories (contract in
// dos_services.hpp and dos_find.hpp).
#include "runtime/platform/dos_find.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/platform/dos_names.hpp"
#include "runtime/platform/host_text.hpp"

namespace zam {

namespace {

bool read_only_mode(mode_t mode) { return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

std::uint16_t pack_date(const std::tm& tm) {
    int year = tm.tm_year + 1900;
    if (year < 1980) return (1 << 5) | 1;
    if (year > 2107) year = 2107;
    return static_cast<std::uint16_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

std::uint16_t pack_time(const std::tm& tm) {
    return static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

struct FindState {
    std::vector<FindRecord> rest;
    std::size_t next = 0;
};

}  // namespace

std::uint16_t dos_find_first(const char* pattern, std::uint8_t attributes, FindRecord& record) {
    record.search.reset();
    ResolvedName r = resolve_dos_name(pattern, true);
    if (r.error) return r.error;
    if (r.device != DosDeviceKind::none || r.last.empty()) return dos_error::file_not_found;
    auto state = std::make_shared<FindState>();
    std::vector<std::pair<std::string, std::string>> names;  // (dos, host)
    std::string dos;
    if (r.last.find_first_of("*?") == std::string::npos) {
        // One name (FILE(), the overwrite question): no directory scan
        // unless the spelling differs from the entry's.
        if (!r.exists) return dos_error::file_not_found;
        std::string host = r.host_path.substr(r.directory.empty() ? 0 : r.directory.size() + (r.directory.back() == '/' ? 0 : 1));
        if (!dos_text_from_host(host, dos) || dos.size() >= sizeof record.name) return dos_error::file_not_found;
        names.emplace_back(dos, host);
    }
    DIR* d = names.empty() ? opendir(r.directory.empty() ? "." : r.directory.c_str()) : nullptr;
    if (!d && names.empty()) return dos_error::path_not_found;
    while (d) {
        dirent* e = readdir(d);
        if (!e) break;
        std::string_view host = e->d_name;
        if (host == "." || host == "..") continue;
        if (!dos_text_from_host(host, dos)) continue;
        if (dos.size() >= sizeof record.name) continue;
        if (dos_wildcard_match(r.last, dos)) names.emplace_back(dos, std::string(host));
    }
    if (d) closedir(d);
    std::sort(names.begin(), names.end());
    for (auto& [dname, hname] : names) {
        std::string full = r.directory.empty() ? hname : r.directory + (r.directory.back() == '/' ? "" : "/") + hname;
        struct stat st;
        if (stat(full.c_str(), &st) != 0) continue;
        FindRecord f;
        if (S_ISDIR(st.st_mode)) {
            if (!(attributes & dos_attr::directory)) continue;
            f.attribute = dos_attr::directory;
        } else if (S_ISREG(st.st_mode)) {
            f.attribute = dos_attr::archive;
            if (read_only_mode(st.st_mode)) f.attribute |= dos_attr::read_only;
        } else {
            continue;
        }
        if (dname[0] == '.') {
            if (!(attributes & dos_attr::hidden)) continue;
            f.attribute |= dos_attr::hidden;
        }
        std::tm tm{};
        localtime_r(&st.st_mtime, &tm);
        f.date = pack_date(tm);
        f.time = pack_time(tm);
        f.size = st.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<std::uint32_t>(st.st_size);
        std::memcpy(f.name, dname.c_str(), dname.size() + 1);
        state->rest.push_back(f);
    }
    if (state->rest.empty()) return dos_error::file_not_found;
    record.search = state;
    return dos_find_next(record);
}

std::uint16_t dos_find_next(FindRecord& record) {
    auto state = std::static_pointer_cast<FindState>(record.search);
    if (!state || state->next >= state->rest.size()) return dos_error::no_more_files;
    const FindRecord& f = state->rest[state->next++];
    record.attribute = f.attribute;
    record.time = f.time;
    record.date = f.date;
    record.size = f.size;
    std::memcpy(record.name, f.name, sizeof record.name);
    return 0;
}

}  // namespace zam
