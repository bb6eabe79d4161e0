#pragma once
// Test support (header-only): a scratch directory as the current directory,
// and host files read and written whole.
//
//   ScratchDir dir("zam-sink");            // /tmp/zam-sink-XXXXXX, now current
//   write_host_file("A.TXT", "abc");
//   EXPECT_EQ(read_host_file(dir.path() / "A.TXT"), "abc");
//
// The directory is new and empty (mkdtemp), so tests running at once never
// share one.  On destruction the previous directory is current again and
// the scratch directory is removed with all it holds; entries a test made
// read-only are made writable first, so the removal works without root.
// Throws std::runtime_error when no directory can be made.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace zam {

class ScratchDir {
public:
    explicit ScratchDir(const std::string& prefix = "zam") {
        std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
        if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp " + tmpl);
        path_ = tmpl;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~ScratchDir() {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::current_path(previous_, ec);
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            std::error_code ignored;
            if (!it->is_symlink(ignored)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
        fs::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_, previous_;
};

// The bytes of a host file; empty when it cannot be read.
inline std::string read_host_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
// Replaces a host file's bytes (creates it).
inline void write_host_file(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace zam
