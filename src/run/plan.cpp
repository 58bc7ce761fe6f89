// The installation plan: the target dialog, the log, the checks of the
// distribution diskette, new installation or update with the kit's rules
// (plan_rules.cpp), the free space and the final rules. Every refusal ends
// the run here, before anything but the log is written: the steps of an
// update that change the target (the chart file of forms question 4, the
// year directories with the save of the previous version, the version file)
// come after the last check.
#include "run/plan.h"

#include <climits>
#include <cstdint>
#include <cstdio>

#include "host/cp866.h"
#include "host/dos.h"
#include "host/dos_paths.h"
#include "host/dos_string.h"
#include "preserve/previous_version.h"
#include "run/abort_run.h"
#include "run/install_log.h"
#include "run/plan_forms.h"
#include "run/plan_rules.h"
#include "run/plan_version_file.h"
#include "run/run_context.h"
#include "run/version_file.h"
#include "ui/dialogs.h"
#include "ui/error_dialog.h"
#include "ui/title_screen.h"

namespace {

const char* checking_disks() { return "   Проверка дисков   "_cp; }

// A plain file (not a directory) of that name in the current directory.
bool file_in_current_directory(const char* name) {
    unsigned attrib = 0;
    return dos_getfileattr(name, &attrib) == 0 && (attrib & FA_DIREC) == 0;
}

// Entry 0 names the installation directory; the dialog edits it, and every
// later entry that named the same directory follows the change. Backing out
// of the dialog ends the run (on the drive the emptied path names, that is
// on none: the current drive stays).
void choose_target() {
    auto& names = run_context.description.entry_names;
    char original[sizeof names[0]];
    std::snprintf(original, sizeof original, "%s", names[0]);
    TargetChoice start;
    start.letter = run_context.target_letter;
    start.drive = run_context.target_drive;
    start.network_version = run_context.network_version;
    start.server_install = run_context.server_install;
    TargetChoice choice = target_dialog(names[0], start);
    run_context.target_letter = choice.letter;
    run_context.target_drive = choice.drive;
    run_context.network_version = choice.network_version;
    run_context.server_install = choice.server_install;
    if (!choice.completed) abort_run();
    std::snprintf(run_context.target_dir, sizeof run_context.target_dir, "%s", names[0]);
    for (int i = 1; i < entry_name_slots && names[i][0] != 0; ++i)
        if (dos_stricmp(names[i], original) == 0)
            std::snprintf(names[i], sizeof names[i], "%s", names[0]);
}

void enter_source_directory() {
    dos_setdisk(run_context.source_drive);
    if (enter_path(run_context.source_dir) != 0) report_fatal(msg_diskette_removed);
}

// The distribution diskette is still there and complete.
void check_distribution() {
    enter_source_directory();
    show_status(checking_disks());
    if (!file_in_current_directory("start.exe")) {
        std::snprintf(error_context, sizeof error_context, "Не найден файл %c:\\start.exe"_cp,
                      run_context.source_letter);
        report_fatal(msg_file_not_on_diskette);
    }
    enter_source_directory();
    if (check_disk1_files() != plan_check_passed) report_fatal(msg_file_not_on_diskette);
}

// The installer's side of the rules: the operator is asked, and the saving
// of the previous version planned and checked. Nothing is written here.
ErrorCode plan_year_directories(RuleFacts&) {
    PreserveTarget target{run_context.target_letter, run_context.target_drive,
                          run_context.target_dir, run_context.network_version,
                          run_context.server_install};
    return plan_previous_version(target);
}

const PlanHooks installer_hooks = {
    nullptr, ask_forms_question, plan_year_directories, nullptr, nullptr,
};

// Update rules, with the target directory current; the facts they settle
// go into the run context, and the steps that change the target are left
// in update_steps.
RuleFacts update_steps;

void apply_update_rules() {
    RuleFacts& facts = update_steps;
    facts = RuleFacts{};
    facts.kit = &run_context.description;
    facts.target_drive = run_context.target_drive;
    facts.target_dir = run_context.target_dir;
    facts.network_version = run_context.network_version;
    facts.server_install = run_context.server_install;
    ErrorCode refusal = run_update_rules(facts, installer_hooks);
    // Message 267 names the program to start once; the installation
    // directory is current for it.
    if (refusal == msg_never_started)
        report_fatal(refusal, DetailMode::message, installed_version_text());
    if (refusal) report_fatal(refusal);
    run_context.server_path_set = facts.server_path_set;
    run_context.installed_version = facts.installed_version;
    std::snprintf(run_context.version_text, sizeof run_context.version_text, "%.*s",
                  static_cast<int>(sizeof facts.version_text - 1), facts.version_text);
    run_context.stand0o_present = facts.stand0o_present;
    run_context.stand55a_recent = facts.stand55a_recent;
    run_context.stand550_present = facts.stand550_present;
}

// The KB the target drive must have free: the kit's figure for the mode
// and, when the previous version is saved onto the same drive, the save.
std::int32_t required_on_target(std::int16_t kit_kb) {
    const std::uint64_t save_bytes = planned_save_bytes(run_context.target_drive);
    if (save_bytes == 0) return kit_kb;
    const std::uint64_t total = std::uint64_t(kit_kb > 0 ? kit_kb : 0) + (save_bytes + 1023) / 1024;
    return total > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(total);
}

// The steps of an update that change the target, once every check of the
// plan has passed, in this order: the chart file of forms question 4, the
// year directories with the save, the version file.
void change_the_target() {
    if (update_steps.chart_file_due) remove_chart_file();
    if (update_steps.year_directories_due)
        if (ErrorCode code = save_previous_version()) report_fatal(code);
    if (update_steps.version_file_due) write_version_file(update_steps.version_text);
}

// New installation or update, and the rules of each.
void settle_target() {
    const InstallDescription& kit = run_context.description;
    dos_setdisk(run_context.target_drive);
    dos_chdir("\\");
    bool entered = enter_path(run_context.target_dir) == 0;
    TargetKind kind = classify_target(entered, kit.key_table);
    static_cast<void>(enter_path(run_context.target_dir));

    std::int16_t kit_kb = kit.new_install_kb;
    if (kind == TargetKind::foreign) {
        std::snprintf(error_context, sizeof error_context, "%s", run_context.target_dir);
        report_fatal(msg_foreign_directory);
    }
    if (kind == TargetKind::update) {
        run_context.install_mode = install_update;
        kit_kb = kit.update_kb;
        apply_update_rules();
        show_status(checking_disks());
    } else {
        run_context.install_mode = install_new;
    }

    const std::int32_t required_kb = required_on_target(kit_kb);
    std::int32_t free_kb = 0;
    if (check_free_space(run_context.target_drive, required_kb, &free_kb) != plan_check_passed) {
        std::snprintf(error_context, sizeof error_context,
                      "На диске %c необходимо еще %ld Кбайт"_cp, run_context.target_letter,
                      static_cast<long>(required_kb) - free_kb);
        report_fatal(msg_target_too_full);
    }
    // The final rules of an update ran with the update rules, before the
    // operator was asked about anything that changes the target.
    if (run_context.install_mode == install_new)
        if (ErrorCode refusal = final_new_refusal(kit)) report_fatal(refusal);
    // Every check has passed: only now does anything change.
    if (run_context.install_mode == install_update) change_the_target();
}

}  // namespace

void choose_target_and_open_log() {
    choose_target();
    open_install_log();
}

void run_installation_plan() {
    choose_target_and_open_log();
    check_distribution();
    settle_target();
}

int check_disk1_files() {
    dos_setdisk(run_context.source_drive);
    // An empty source directory is the root of the drive.
    const char* dir = run_context.source_dir[0] ? run_context.source_dir : "\\";
    dos_chdir(dir);
    show_status(checking_disks());
    const auto& files = run_context.description.disk1_files;
    for (int i = 0; i <= max_disk1_files && files[i][0] != 0; ++i) {
        if (!file_in_current_directory(files[i])) {
            std::snprintf(error_context, sizeof error_context, "Не найден файл %c:\\%.13s"_cp,
                          run_context.source_letter, files[i]);
            return 0;
        }
    }
    return plan_check_passed;
}
