// Kits made the way a kit maker makes them, with the real kitpack: the
// description from its text form (kitpack pack), the archives from files
// given by name and content (kitpack archive), the package's dBASE tables
// from their text form (kitpack table).
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/installer_run.h"

namespace kit_test {

// A file of an archive: its DOS path inside the archive ("FORMS/A.FRM")
// and its bytes.
struct ArchiveFile {
    std::string name;
    std::string data;
};

using TableRecords = std::vector<std::vector<std::string>>;

class KitMaker {
public:
    explicit KitMaker(fs::path work) : work_(std::move(work)) { fs::create_directories(work_); }

    // kitpack with these arguments in the work directory; a failure throws
    // with what kitpack said.
    RunResult kitpack(const std::vector<std::string>& args) {
        RunResult r = run_program(KIT_KITPACK_BINARY, args, work_, work_ / "kitpack-run");
        if (r.status != 0) throw std::runtime_error("kitpack " + args.front() + ": " + r.err + r.out);
        return r;
    }

    // The scrambled description or scen.set from its text form (UTF-8,
    // one field a line).
    void description(const fs::path& file, const std::string& text) {
        write_file(work_ / "text.txt", text);
        kitpack({"pack", (work_ / "text.txt").string(), file.string()});
    }

    // A kit archive of the files, each stored under its name.
    void archive(const fs::path& file, const std::vector<ArchiveFile>& files) {
        fs::path stage = work_ / ("stage-" + std::to_string(++stages_));
        fs::create_directories(stage);
        std::vector<std::string> args = {"archive", file.string()};
        for (const ArchiveFile& f : files) {
            write_file(stage / f.name, f.data);
            std::string top = f.name.substr(0, f.name.find('/'));
            std::string input = (stage / top).string();
            bool listed = false;
            for (const auto& a : args) listed = listed || a == input;
            if (!listed) args.push_back(input);
        }
        kitpack(args);
    }

    // A dBASE table's bytes: character fields (name, width) and records of
    // UTF-8 texts.
    std::string table(const std::vector<std::pair<std::string, int>>& fields, const TableRecords& records) {
        std::string text = "fields " + std::to_string(fields.size()) + "\n";
        for (std::size_t f = 0; f < fields.size(); ++f)
            text += std::to_string(f + 1) + " " + fields[f].first + " C " + std::to_string(fields[f].second) + " 0\n";
        text += "records " + std::to_string(records.size()) + "\n";
        for (std::size_t r = 0; r < records.size(); ++r) {
            text += std::to_string(r + 1) + "  |";
            for (const auto& value : records[r]) text += value + "|";
            text += "\n";
        }
        write_file(work_ / "table.txt", text);
        kitpack({"table", (work_ / "table.txt").string(), (work_ / "TABLE.DBF").string()});
        return read_file(work_ / "TABLE.DBF");
    }

    // The package's settings table: current year and work month, server
    // and personnel paths.
    std::string paths_table(int year, int month, const std::string& server = "") {
        return table({{"NAME", 20}, {"VALUE", 40}},
                     {{"ТЕКУЩИЙ ГОД         ", std::to_string(year)},
                      {"ТЕКУЩИЙ МЕСЯЦ РАБОТЫ", std::to_string(month)},
                      {"ДИСК СЕРВЕРА", server},
                      {"ПУТЬ К КОВРА-КАДРАМ", ""}});
    }

    // A version table of the package: the version text in field 4 of the
    // record with the key. With four fields the header is 162 bytes long,
    // so the network mark that completion writes at bytes 169 to 171 falls
    // in NETMARK of record 1, kept blank for it.
    std::string version_table(const std::string& key, const std::string& version) {
        return table({{"KEY", 3}, {"NETMARK", 7}, {"NAME", 30}, {"VERSION", 10}},
                     {{key, "", "Бухгалтерия КОВРА", version}});
    }

private:
    fs::path work_;
    int stages_ = 0;
};

}  // namespace kit_test
