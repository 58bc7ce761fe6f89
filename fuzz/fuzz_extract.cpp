// Fuzz target: the built-in extractor on an arbitrary archive file, run
// in-process (so that the fuzzer sees what it covers) into C:\PKG, a
// package directory holding OLD.TXT and an empty SUB. Every answer is Y.
// Whatever the archive holds:
// - nothing outside C:\PKG changes;
// - a failed run leaves C:\PKG exactly as it was;
// - a successful run leaves no temporary file (nothing the archive does not
//   name), and every file the archive names holds exactly the entry's data
//   (no partial file under a real name).
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "host/cp866.h"
#include "host/dos.h"
#include "host/fs/archive_extract.h"
#include "host/fs/archive_names.h"
#include "host/host.h"
#include "host/host_internal.h"

namespace fs = std::filesystem;

namespace {

fs::path root;  // holds c/ (drive C:), the archive and the answers

std::string read_host_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_host_file(const fs::path& p, const std::string& data) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << data;
}

std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        std::string rel = fs::relative(it->path(), dir).string();
        if (it->is_symlink()) out[rel] = "<link>";
        else if (it->is_directory()) out[rel] = "<dir>";
        else out[rel] = read_host_file(it->path());
    }
    return out;
}

void fresh_package() {
    std::error_code ec;
    fs::remove_all(root / "c/PKG", ec);
    fs::create_directories(root / "c/PKG/SUB");
    write_host_file(root / "c/PKG/OLD.TXT", "old");
}

bool setup() {
    char tmpl[] = "/tmp/fuzz-extract-XXXXXX";
    if (!mkdtemp(tmpl)) return false;
    root = tmpl;
    fs::create_directories(root / "c");
    write_host_file(root / "c/OUTSIDE.TXT", "outside");
    std::string answers;
    for (int i = 0; i < 50; ++i) answers += "Y\r\n";
    write_host_file(root / "answers", answers);
    host_fs_reset();
    std::string error;
    if (!host_add_medium('C', (root / "c").string(), error)) return false;
    return true;
}

// Every file entry of the archive against what stands under its DOS path;
// gives the host paths (relative to the package) the archive names, with
// their parents.
std::set<std::string> check_written(const std::string& archive_path) {
    std::set<std::string> named;
    locale_t utf8 = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(0));
    locale_t previous = uselocale(utf8);
    archive* a = archive_read_new();
    archive_read_support_format_zip_seekable(a);
    archive_read_set_format_option(a, "zip", "hdrcharset", "CP866");
    if (archive_read_open_filename(a, archive_path.c_str(), 65536) != ARCHIVE_OK) __builtin_trap();
    archive_entry* e;
    while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
        if (archive_entry_filetype(e) != AE_IFREG) continue;
        std::string dos_path;
        bool directory = false;
        const char* name = archive_entry_pathname_utf8(e);
        if (!name || archive_entry_dos_path(cp866::from_utf8(name), dos_path, directory) != EntryNameProblem::none)
            __builtin_trap();  // the extractor accepted a name it must refuse
        std::string host = cp866::to_utf8(dos_path);
        for (char& c : host)
            if (c == '\\') c = '/';
        for (fs::path p = host; !p.empty(); p = p.parent_path()) named.insert(p.string());
        if (directory) continue;
        std::string data;
        char buf[65536];
        la_ssize_t n;
        while ((n = archive_read_data(a, buf, sizeof buf)) > 0) data.append(buf, static_cast<std::size_t>(n));
        if (n < 0) __builtin_trap();  // the extractor accepted damaged data
        if (read_host_file(root / "c/PKG" / host) != data) __builtin_trap();
    }
    archive_read_free(a);
    uselocale(previous);
    freelocale(utf8);
    return named;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool ready = setup();
    if (!ready) __builtin_trap();
    fresh_package();
    std::string archive_path = (root / "KIT.EXE").string();
    write_host_file(archive_path, std::string(reinterpret_cast<const char*>(data), size));
    auto outside_before = snapshot(root / "c");
    auto package_before = snapshot(root / "c/PKG");

    dos_setdisk(2);
    if (dos_chdir("C:\\PKG") != 0) __builtin_trap();
    int answers = open((root / "answers").c_str(), O_RDONLY | O_CLOEXEC);
    int archive = open(archive_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (answers < 0 || archive < 0) __builtin_trap();
    static std::FILE* sink = std::fopen("/dev/null", "w");
    ExtractStatus status = extract_archive(archive, answers, sink);
    close(answers);
    close(archive);

    auto after = snapshot(root / "c");
    for (const auto& [path, content] : outside_before)
        if (path.rfind("PKG", 0) != 0 && (!after.count(path) || after[path] != content)) __builtin_trap();
    for (const auto& [path, content] : after)
        if (path.rfind("PKG", 0) != 0 && !outside_before.count(path)) __builtin_trap();
    auto package = snapshot(root / "c/PKG");
    if (status != extract_ok) {
        if (package != package_before) __builtin_trap();
        return 0;
    }
    // Every name the archive gives is legitimate, "~UN00000.TMP" included.
    std::set<std::string> named = check_written(archive_path);
    for (const auto& [path, content] : package)
        if (!package_before.count(path) && !named.count(path)) __builtin_trap();
    return 0;
}
