// kitpack plan [--network server|workstation] KIT-DESCRIPTION TARGET-DIR:
// what the installer's plan would decide for the host directory TARGET-DIR
// taken as the installation directory, for kit makers and support staff:
// new installation or update, the versions read, every rule that applies
// to the kit with its outcome, and the refusal with its message.
//
// The rules run through the installer's own rule table (run/plan_rules.h)
// and read the tables as the installer does, in the current directory. So
// that nothing in TARGET-DIR is ever written (the installer makes its
// temporary copies there), they run over a scratch mirror of its top
// level: the package's tables copied, every other file as an empty file of
// the same name, every subdirectory empty. TARGET-DIR itself is mapped
// read-only for what lies below its top level and for its free space.
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/cp866.h"
#include "host/dos.h"
#include "host/dos_string.h"
#include "host/host_internal.h"
#include "host/kit_format.h"
#include "kitpack/commands.h"
#include "kitpack/input_file.h"
#include "preserve/number_field.h"
#include "preserve/previous_version.h"
#include "preserve/version_records.h"
#include "run/description.h"
#include "run/plan.h"
#include "run/plan_rules.h"
#include "run/run_context.h"
#include "run/version_file.h"
#include "ui/error_dialog.h"

namespace {

namespace fs = std::filesystem;

// The mirror is drive C: (the installation directory is its root); the
// real directory, read-only, is drive E:; the description's own directory,
// read-only, is drive A: (the distribution, where message 267 reads the
// version file).
constexpr char source_letter = 'A';
constexpr char mirror_letter = 'C';
constexpr char target_letter = 'E';
constexpr int target_drive = target_letter - 'A';

int usage() {
    std::fprintf(stderr,
                 "usage: kitpack plan [--network server|workstation] KIT-DESCRIPTION TARGET-DIR\n");
    return 2;
}

std::string utf8(const char* cp866_text) { return cp866::to_utf8(cp866_text); }

// The files whose content the rules read: the version tables, paths.dbf
// and the kit's key table.
bool content_needed(const std::string& name, const char* key_table) {
    std::string upper = name;
    for (char& c : upper) c = dos_toupper(c);
    auto ends_with_dbf = upper.size() > 4 && upper.compare(upper.size() - 4, 4, ".DBF") == 0;
    return (ends_with_dbf && upper.rfind("STAND", 0) == 0) || upper == "PATHS.DBF" ||
           dos_stricmp(name.c_str(), key_table) == 0;
}

// The DOS attributes that the host keeps beside a file travel with it.
void copy_dos_attributes(const fs::path& from, const fs::path& to) {
    char value[16];
    ssize_t n = getxattr(from.c_str(), "user.DOSATTRIB", value, sizeof value);
    if (n > 0) static_cast<void>(setxattr(to.c_str(), "user.DOSATTRIB", value, size_t(n), 0));
}

bool make_mirror(const fs::path& target, const fs::path& mirror, const char* key_table,
                 std::string& error) {
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(target, ec)) {
        const fs::path to = mirror / entry.path().filename();
        const fs::file_status status = entry.symlink_status(ec);
        if (fs::is_directory(status)) {
            fs::create_directory(to, ec);
        } else if (fs::is_regular_file(status)) {
            if (content_needed(entry.path().filename().string(), key_table)) {
                fs::copy_file(entry.path(), to, ec);
            } else {
                std::ofstream{to};
                fs::permissions(to, fs::status(entry.path(), ec).permissions(), ec);
            }
        } else {
            continue;  // links and devices are not part of an installation
        }
        if (ec) {
            error = entry.path().string() + ": " + ec.message();
            return false;
        }
        copy_dos_attributes(entry.path(), to);
    }
    if (ec) error = target.string() + ": " + ec.message();
    return !ec;
}

const char* effect_outcome(const UpdateRule& rule, bool held, const RuleFacts& f, char* buf,
                           std::size_t size) {
    switch (rule.effect) {
    case RuleEffect::read_server_path:
        if (!held) return "the server path is not read";
        std::snprintf(buf, size, "paths.dbf %s a server path",
                      f.server_path_set ? "names" : "does not name");
        return buf;
    case RuleEffect::read_installed_version:
        std::snprintf(buf, size, "installed version %d", f.installed_version);
        return buf;
    case RuleEffect::refuse:
        if (!held) return "passes";
        std::snprintf(buf, size, "REFUSED with message %d", rule.code);
        return buf;
    case RuleEffect::forms_question:
        if (!held) return "not asked";
        std::snprintf(buf, size, "forms question %d is asked about entry %d (%s)", rule.question,
                      f.entry, f.kit->entry_names[f.entry]);
        return buf;
    case RuleEffect::set_stand0o:
        return held ? "stand0o_present = 1" : "stand0o_present = 0";
    case RuleEffect::set_stand55a_recent:
        return held ? "stand55a_recent = 1" : "stand55a_recent = 0";
    case RuleEffect::set_stand550:
        return held ? "stand550_present = 1" : "stand550_present = 0";
    case RuleEffect::year_directories:
        return held ? "the year-directory step runs" : "no year-directory step";
    case RuleEffect::write_version_file:
        return held ? "the version file is written" : "no version file";
    }
    return "";
}

void print_rule(const UpdateRule& rule, bool held, const RuleFacts& f) {
    char buf[200];
    std::string tables;
    for (const char* t : rule.key_tables)
        if (t) tables += (tables.empty() ? "" : " or ") + std::string(t);
    if (tables.empty()) tables = "any kit";
    std::printf("rule %2d  %-22s %s\n", rule.number, tables.c_str(), rule.condition);
    if (f.detail[0]) std::printf("         found: %s\n", f.detail);
    std::printf("         -> %s\n", effect_outcome(rule, held, f, buf, sizeof buf));
}

bool forms_question_1_asked = false;

// A message whole, as the error window shows it and the log records it:
// its number in decimal and the log's "Type=" in hexadecimal, the context
// line of a message about one object, then every line of the text.
void print_message(const char* lead, ErrorCode code) {
    char type[16];
    std::snprintf(type, sizeof type, "%4x", static_cast<unsigned>(code));
    std::printf("%smessage %d (log: Error! Type=%s)\n", lead, code, type);
    // Message 267 names the program to start once: kov.exe in the
    // installation directory, else the distribution's version file.
    const char* program = code == msg_never_started ? installed_version_text() : nullptr;
    char text[512];
    static_cast<void>(error_message_whole(code, program, text, sizeof text));
    if (code < 256) std::printf("  %s\n", utf8(error_context).c_str());
    std::string whole = text;
    // A final line break ends the last line; it starts no empty one.
    if (!whole.empty() && whole.back() == '\n') whole.pop_back();
    std::size_t start = 0;
    for (std::size_t end; (end = whole.find('\n', start)) != std::string::npos; start = end + 1)
        std::printf("  %s\n", utf8(whole.substr(start, end - start).c_str()).c_str());
    std::printf("  %s\n", utf8(whole.substr(start).c_str()).c_str());
}

// The current year of paths.dbf in the current directory, as the installer
// reads it; the code it would end the run with when it cannot.
ErrorCode read_year(const char* where, int* year) {
    if (!read_number_value(paths_table, current_year_key, 1, 2, year) || *year == 0) {
        std::snprintf(error_context, sizeof error_context, "Испорчен файл %s\\%s"_cp, where,
                      paths_table);
        return msg_file_unreadable;
    }
    return 0;
}

void describe_forms_question(int question, RuleFacts&) {
    if (question == 1) forms_question_1_asked = true;
    if (question != 4) return;
    int year = 0;
    if (ErrorCode code = read_year("C:", &year)) {
        std::printf("         the chart step cannot read the current year from paths.dbf; the installer ends with\n");
        print_message("         ", code);
        return;
    }
    char path[80];
    std::snprintf(path, sizeof path, "%c:\\G%d\\DBF\\chabl17.dbf", target_letter, year);
    long size = dos_filesize(path);
    std::printf("         chart file G%d\\DBF\\chabl17.dbf: %s\n", year,
                size < 0      ? "absent"
                : size == 99 ? "99 bytes, deleted once the plan has passed"
                             : "not 99 bytes, kept");
}

ErrorCode describe_year_directories(RuleFacts&) {
    int year = 0;
    if (ErrorCode code = read_year("C:", &year)) return code;
    if (!current_year_usable(year)) return msg_bad_current_year;
    static_cast<void>(read_paths_settings(paths_table));
    std::printf("         current year %d; server path \"%s\"; personnel path \"%s\"\n", year,
                server_path, personnel_path);
    std::printf("         the operator is asked whether to save the previous version\n");
    return 0;
}

void describe_version_file(RuleFacts& f) {
    std::printf("         version file: \"%s\"%s\n", f.version_text,
                forms_question_1_asked ? " followed by Y or N, the answer to forms question 1" : "");
}

void print_final_rules(ErrorCode refusal, InstallationCheck check, const RuleFacts&) {
    std::printf("final rules of an update (before anything on the target changes)\n");
    std::printf("         found: installation check %d%s\n", static_cast<int>(check),
                check == installation_never_started ? " (no *.ntx or *.cdx file)" : "");
    if (refusal)
        std::printf("         -> REFUSED with message %d\n", refusal);
    else
        std::printf("         -> passes\n");
}

const PlanHooks kitpack_hooks = {
    print_rule, describe_forms_question, describe_year_directories, describe_version_file,
    print_final_rules,
};

int report_refusal(ErrorCode code) {
    std::printf("\n");
    print_message("REFUSED: ", code);
    return 1;
}

struct PlanInput {
    const char* description_path;
    const char* target_dir;
    std::int16_t network_version = 0;
    std::int16_t server_install = 0;
};

int run_plan(const PlanInput& in, const InstallDescription& kit, const fs::path& mirror) {
    std::error_code ec;
    const bool exists = fs::is_directory(in.target_dir, ec);
    std::string error;
    if (exists && !make_mirror(in.target_dir, mirror, kit.key_table, error)) {
        std::fprintf(stderr, "kitpack plan: %s\n", error.c_str());
        return 2;
    }
    // Free space is the real directory's, or that of the directory above it.
    fs::path measured = fs::absolute(in.target_dir, ec);
    while (!fs::is_directory(measured, ec) && measured.has_parent_path() &&
           measured != measured.parent_path())
        measured = measured.parent_path();
    host_fs_reset();
    fs::path distribution = fs::absolute(in.description_path, ec).parent_path();
    if (!host_add_medium(mirror_letter, mirror.string(), error) ||
        !host_add_medium(target_letter, measured.string(), error) ||
        !host_add_medium(source_letter, distribution.string(), error)) {
        std::fprintf(stderr, "kitpack plan: %s\n", error.c_str());
        return 2;
    }
    host_set_readonly(target_letter);
    host_set_readonly(source_letter);
    run_context.source_letter = source_letter;
    run_context.source_drive = source_letter - 'A';
    std::snprintf(run_context.source_dir, sizeof run_context.source_dir, "\\");
    dos_setdisk(mirror_letter - 'A');
    dos_chdir("\\");

    std::printf("kit: %s (%s)\n", in.description_path, utf8(kit.title).c_str());
    std::printf("key table %s, version key \"%s\", kit flags 0x%04X, %d KB new, %d KB update\n",
                kit.key_table, kit.version_key, kit.kit_flags, kit.new_install_kb, kit.update_kb);
    std::printf("target: %s as the installation directory, %s\n", in.target_dir,
                in.network_version == 0 ? "single-user"
                : in.server_install ? "network server" : "network workstation");

    TargetKind kind = classify_target(exists, kit.key_table);
    std::printf("%s\n", target_kind_text(kind));
    if (kind == TargetKind::foreign) {
        std::snprintf(error_context, sizeof error_context, "%s", in.target_dir);
        return report_refusal(msg_foreign_directory);
    }
    std::int16_t required_kb = kit.new_install_kb;
    RuleFacts facts{};
    if (kind == TargetKind::update) {
        required_kb = kit.update_kb;
        facts.kit = &kit;
        facts.target_drive = mirror_letter - 'A';
        facts.target_dir = "\\";
        facts.network_version = in.network_version;
        facts.server_install = in.server_install;
        if (ErrorCode refusal = run_update_rules(facts, kitpack_hooks)) return report_refusal(refusal);
    }

    std::int32_t free_kb = 0;
    bool room = check_free_space(target_drive, required_kb, &free_kb) == plan_check_passed;
    std::printf("free space: %d KB needed, %d KB free where the directory lies\n", required_kb,
                free_kb);
    if (!room) {
        std::snprintf(error_context, sizeof error_context, "На диске %c необходимо еще %d Кбайт"_cp,
                      target_letter, static_cast<std::int16_t>(required_kb - free_kb));
        return report_refusal(msg_target_too_full);
    }
    if (kind != TargetKind::update)
        if (ErrorCode refusal = final_new_refusal(kit)) {
            std::printf("final rules of a new installation -> REFUSED with message %d\n", refusal);
            return report_refusal(refusal);
        }
    std::printf("\nthe plan passes\n");
    // What the installer then changes, in its order, before the entries.
    if (facts.chart_file_due) std::printf("then: the chart file of forms question 4\n");
    if (facts.year_directories_due)
        std::printf("then: the year-directory step (the save, when the operator asks for it)\n");
    if (facts.version_file_due) std::printf("then: the version file \"%s\"\n", facts.version_text);
    return 0;
}

}  // namespace

int kitpack_plan(int argc, char** argv) {
    PlanInput in;
    int i = 1;
    if (i + 1 < argc && !std::strcmp(argv[i], "--network")) {
        if (!std::strcmp(argv[i + 1], "server"))
            in.server_install = 1;
        else if (std::strcmp(argv[i + 1], "workstation") != 0)
            return usage();
        in.network_version = 1;
        i += 2;
    }
    if (argc - i != 2) return usage();
    in.description_path = argv[i];
    in.target_dir = argv[i + 1];

    std::string text;
    if (!read_whole(in.description_path, text)) {
        std::fprintf(stderr, "kitpack plan: cannot read %s\n", in.description_path);
        return 2;
    }
    scramble_bytes(text.data(), text.size());
    static InstallDescription kit;
    const char* problem = nullptr;
    if (int line = parse_description(text.data(), text.size(), kit, &problem)) {
        std::fprintf(stderr, "kitpack plan: %s: line %d: %s\n", in.description_path, line,
                     problem ? problem : "damaged");
        return 2;
    }

    char scratch_template[] = "/tmp/kitpack-plan-XXXXXX";
    const char* scratch = mkdtemp(scratch_template);
    if (!scratch) {
        std::fprintf(stderr, "kitpack plan: no scratch directory\n");
        return 2;
    }
    int status = run_plan(in, kit, scratch);
    std::fflush(stdout);
    host_fs_reset();
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return status;
}
