// A one-diskette kit made with kitpack for the tests of one step of a
// whole installation: \KOVRA with the key table's archive and whatever
// entries a test adds, installed on an empty drive C: with the default
// answers.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/kit_maker.h"

namespace kit_test {

struct SmallKit {
    TempDir root;
    KitMaker maker{root / "maker"};
    fs::path a() const { return root / "a"; }
    fs::path c() const { return root / "c"; }

    // entries: names and flag words after \KOVRA (flags 1) and kovra.let
    // (16384), which holds the package files that `package` makes (by
    // default the key table STAND55B.DBF, version 5.5); obsolete: the paths
    // of obsolete files.
    explicit SmallKit(const std::vector<std::pair<std::string, int>>& entries = {},
                      const std::vector<std::string>& obsolete = {}, const std::string& key_table = "stand55b.dbf",
                      const std::function<std::vector<ArchiveFile>(KitMaker&)>& package = nullptr) {
        fs::create_directories(a());
        fs::create_directories(c());
        std::string names = "\\KOVRA\nkovra.let\n", flags = "1\n16384\n";
        for (const auto& [name, word] : entries) {
            names += name + "\n";
            flags += std::to_string(word) + "\n";
        }
        std::string removed = std::to_string(obsolete.size()) + "\n";
        for (const auto& path : obsolete) removed += path + "\n";
        maker.description(a() / "KIT.###", "KOVRA-KIT-DESCR-V1\nTEST KIT\n900\n600\n4\n" + key_table + "\n"
                                           "1\nstart.exe\n" + std::to_string(entries.size() + 2) + "\n" +
                                               names + flags + removed + "mode\nkovra.srv\nversion\n1\n");
        write_file(a() / "START.EXE", "MZ start");
        if (package)
            maker.archive(a() / "KOVRA.LET", package(maker));
        else
            maker.archive(a() / "KOVRA.LET", {{"STAND55B.DBF", maker.version_table("1", "5.5")}});
    }

    std::vector<std::string> options(std::vector<std::string> extra = {}) const {
        std::vector<std::string> o = {"--drive", "A:=" + a().string(), "--drive", "C:=" + c().string()};
        o.insert(o.end(), extra.begin(), extra.end());
        return o;
    }

    // The default target and single-user version, then the success and
    // reminder windows closed.
    RunResult install(std::vector<std::string> extra = {}, const std::string& keys = "Enter Enter Enter Enter\n") const {
        return run_start(options(extra), keys, root / "work");
    }
};

}  // namespace kit_test
