// The rule table of the installation plan: new installation or update, the
// update rules in their order and the final rules of each mode. Shared by
// the installer and kitpack's plan command.
#include "run/plan_rules.h"

#include <cstdio>
#include <cstring>

#include "host/dos.h"
#include "host/dos_paths.h"
#include "host/dos_string.h"
#include "preserve/previous_version.h"

namespace {

// Only whether something matches matters; the search handle is closed once a match is found.
bool matches_in_current_directory(const char* pattern) {
    DosFind found{};
    if (dos_findfirst(pattern, &found, FA_NORMAL) != 0) return false;
    dos_findclose(&found);
    return true;
}

// The last entry after entry 0 named name, or 0 when there is none.
int last_entry_named(const InstallDescription& kit, const char* name) {
    // Zero doubles as "none", which is safe because entry 0 is never compared; a later match
    // overwrites an earlier one, so names at 3 and 7 give 7, and the scan stops at the first empty
    // name.
    int last = 0;
    for (int i = 1; i < max_entries && kit.entry_names[i][0] != 0; ++i)
        if (dos_stricmp(kit.entry_names[i], name) == 0) last = i;
    return last;
}

// The presence tests of the rules see what a program search sees: the
// target directory, then the root of its drive.
bool present(RuleFacts& f, const char* table) {
    // Overwrites the detail; record_of appends to it, so in the combined tests present must run
    // first, and the && keeps the record from being read for an absent table.
    bool found = search_file(table);
    std::snprintf(f.detail, sizeof f.detail, "%s %s", table, found ? "present" : "absent");
    return found;
}

// A present table whose version record is compared: the detail names the
// value read.
int record_of(RuleFacts& f, const char* table, const char* key) {
    int version = read_installed_version(table, key);
    // Example detail after both: stand55b.dbf present, record "1  " reads 63.
    std::size_t used = std::strlen(f.detail);
    std::snprintf(f.detail + used, sizeof f.detail - used, ", record \"%s\" reads %d", key, version);
    return version;
}

bool present_with_record_below(RuleFacts& f, const char* table, const char* key, int limit) {
    return present(f, table) && record_of(f, table, key) < limit;
}

// A forms question is about the last entry of that name (never entry 0).
bool entry_and_table(RuleFacts& f, const char* entry, const char* table) {
    // The entry is kept even when the table is absent; the forms question uses f.entry to pick the
    // entry whose flag word it sets.
    f.entry = last_entry_named(*f.kit, entry);
    if (f.entry == 0) {
        std::snprintf(f.detail, sizeof f.detail, "no entry %s", entry);
        return false;
    }
    bool found = search_file(table);
    std::snprintf(f.detail, sizeof f.detail, "entry %d %s, %s %s", f.entry, entry, table,
                  found ? "present" : "absent");
    return found;
}

bool workstation(RuleFacts& f) {
    std::snprintf(f.detail, sizeof f.detail, "%s",
                  f.network_version != 1 ? "not the network version"
                  : f.server_install ? "the network server" : "a network workstation");
    // Only network version 1 counts, and then only when it is not the server installation.
    return f.network_version == 1 && f.server_install == 0;
}

bool always(RuleFacts& f) {
    // Cleared so that the trace shows no detail left over from the previous rule.
    f.detail[0] = 0;
    return true;
}

bool budget_over_commercial(RuleFacts& f) { return present(f, "stand55b.dbf"); }
bool commercial_over_budget(RuleFacts& f) { return present(f, "stand55w.dbf"); }
bool accounting_below_64(RuleFacts& f) { return present_with_record_below(f, "stand55b.dbf", "1  ", 64); }
bool accounting_not_96(RuleFacts& f) {
    return present(f, "stand55b.dbf") && record_of(f, "stand55b.dbf", "1  ") != 96;
}
bool eat_forms(RuleFacts& f) { return entry_and_table(f, "eat_dy.let", "stand0e.dbf"); }
bool inventory_forms(RuleFacts& f) { return entry_and_table(f, "inv_dy.dat", "stand0i.dbf"); }
bool stand0o(RuleFacts& f) { return present(f, "stand0o.dbf"); }
bool stand55a_from_82(RuleFacts& f) {
    return present(f, "stand55a.dbf") && record_of(f, "stand55a.dbf", "17 ") >= 82;
}
bool stand550(RuleFacts& f) { return present(f, "stand550.dbf"); }
bool payroll_below_92(RuleFacts& f) { return present_with_record_below(f, "stand55z.dbf", "2  ", 92); }
bool sales_book_forms(RuleFacts& f) { return entry_and_table(f, "kovra_zz.dat", "stand55x.dbf"); }
bool payment_forms(RuleFacts& f) {
    f.entry = last_entry_named(*f.kit, "kovra_fy.dat");
    if (f.entry == 0) {
        std::snprintf(f.detail, sizeof f.detail, "no entry kovra_fy.dat");
        return false;
    }
    // Both tables are searched, rather than stopping at the first found, so that the detail can
    // report each of them.
    bool d = search_file("stand55d.dbf"), budget = search_file("stand55#.dbf");
    std::snprintf(f.detail, sizeof f.detail, "entry %d kovra_fy.dat, stand55d.dbf %s, stand55#.dbf %s",
                  f.entry, d ? "present" : "absent", budget ? "present" : "absent");
    return d || budget;
}
bool old_payroll(RuleFacts& f) {
    bool found = present(f, "stand55z.dbf");
    std::size_t used = std::strlen(f.detail);
    std::snprintf(f.detail + used, sizeof f.detail - used, ", installed version %d",
                  f.installed_version);
    // installed_version is set by rule 2, so this test depends on rule 17 coming after it in the
    // table.
    return found && f.installed_version < 96;
}
bool version_keyword(RuleFacts& f) {
    bool on = dos_stricmp(f.kit->version_keyword, "version") == 0;
    std::snprintf(f.detail, sizeof f.detail, "version keyword \"%s\"", f.kit->version_keyword);
    return on;
}

}  // namespace

// The rules run in table order. Each row gives its number, the key tables it is limited to (empty:
// every kit), the text of its condition, its test, its effect, the refusal code and the forms
// question number. Refusals stop the run at their row, so a reordering changes which checks an
// update still meets.
const UpdateRule update_rules[update_rule_count] = {
    {1, {}, "a network workstation", workstation, RuleEffect::read_server_path, 0, 0},
    {2, {}, "always", always, RuleEffect::read_installed_version, 0, 0},
    {3, {"stand55w.dbf"}, "stand55b.dbf present", budget_over_commercial, RuleEffect::refuse,
     msg_budget_over_commercial, 0},
    {4, {"stand55b.dbf"}, "stand55w.dbf present", commercial_over_budget, RuleEffect::refuse,
     msg_commercial_over_budget, 0},
    {5, {"stand55b.dbf"}, "stand55b.dbf present and its record \"1  \" below 64",
     accounting_below_64, RuleEffect::refuse, msg_needs_accounting_64, 0},
    {6, {"convert"}, "stand55b.dbf present and its record \"1  \" not 96", accounting_not_96,
     RuleEffect::refuse, msg_needs_accounting_96, 0},
    {7, {"stand55e.dbf"}, "an entry eat_dy.let and stand0e.dbf present", eat_forms,
     RuleEffect::forms_question, 0, 1},
    {8, {"stand55i.dbf"}, "an entry inv_dy.dat and stand0i.dbf present", inventory_forms,
     RuleEffect::forms_question, 0, 2},
    {9, {"stand55o.dbf", "dok"}, "stand0o.dbf present", stand0o, RuleEffect::set_stand0o, 0, 0},
    {10, {"stand55a.dbf"}, "stand55a.dbf present and its record \"17 \" 82 or more",
     stand55a_from_82, RuleEffect::set_stand55a_recent, 0, 0},
    {11, {"stand550.dbf"}, "stand550.dbf present", stand550, RuleEffect::set_stand550, 0, 0},
    {12, {"stand55n.dbf"}, "stand55z.dbf present and its record \"2  \" below 92",
     payroll_below_92, RuleEffect::refuse, msg_needs_payroll_92, 0},
    {13, {}, "an entry kovra_zz.dat and stand55x.dbf present", sales_book_forms,
     RuleEffect::forms_question, 0, 3},
    {14, {"stand55#.dbf"}, "stand55b.dbf present", budget_over_commercial, RuleEffect::refuse,
     msg_budget_documents, 0},
    {15, {"stand55d.dbf"}, "stand55w.dbf present", commercial_over_budget, RuleEffect::refuse,
     msg_commercial_documents, 0},
    {16, {}, "an entry kovra_fy.dat, and stand55d.dbf or stand55#.dbf present", payment_forms,
     RuleEffect::forms_question, 0, 4},
    {17, {}, "stand55z.dbf present and the installed version below 96", old_payroll,
     RuleEffect::year_directories, 0, 0},
    {18, {}, "the version keyword is \"version\"", version_keyword, RuleEffect::write_version_file,
     0, 0},
};

bool rule_applies(const UpdateRule& rule, const char* key_table) {
    // An empty first slot means the rule applies to every kit; the later null slots of a partly
    // filled list are skipped, and names are compared without regard to case.
    if (!rule.key_tables[0]) return true;
    for (const char* table : rule.key_tables)
        if (table && dos_stricmp(table, key_table) == 0) return true;
    return false;
}

TargetKind classify_target(bool entered, const char* key_table) {
    // The tests run in this order and the first that fits decides. Example: a directory holding
    // only readme.txt, with a key table other than stand55k.dbf, has files but no stand0*.dbf or
    // stand55*.dbf, so it is foreign.
    if (!entered) return TargetKind::new_missing;
    if (!matches_in_current_directory("*.*")) return TargetKind::new_empty;
    // Only a kit whose key table is stand55k.dbf treats that table's absence as a new
    // installation.
    if (dos_stricmp(key_table, "stand55k.dbf") == 0 && !matches_in_current_directory("stand55k.dbf"))
        return TargetKind::new_without_key_table;
    if (!matches_in_current_directory("stand0*.dbf") && !matches_in_current_directory("stand55*.dbf"))
        return TargetKind::foreign;
    return TargetKind::update;
}

const char* target_kind_text(TargetKind kind) {
    switch (kind) {
    case TargetKind::new_missing: return "new installation: the directory does not exist";
    case TargetKind::new_empty: return "new installation: the directory holds no file";
    case TargetKind::new_without_key_table:
        return "new installation: the key table stand55k.dbf is not there";
    case TargetKind::foreign: return "refused: the directory holds files but no package table";
    case TargetKind::update: return "update: the directory holds the package's tables";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

ErrorCode final_update_refusal(const RuleFacts& facts, InstallationCheck check) {
    // A kit that may not overlay refuses every update before the installation check is looked at.
    if (!(facts.kit->kit_flags & kit_overlay_allowed)) return msg_first_installation_only;
    // A never-started installation passes only on a network workstation whose server path was read
    // in rule 1.
    if (check == installation_never_started &&
        !(facts.network_version == 1 && facts.server_install == 0 && facts.server_path_set))
        return msg_never_started;
    return 0;
}

ErrorCode final_new_refusal(const InstallDescription& kit) {
    // The flags are tested in this order, so when several are set the first one decides the
    // message.
    if (kit.kit_flags & kit_needs_accounting) return msg_needs_accounting;
    if (kit.kit_flags & kit_needs_payroll) return msg_needs_payroll_92;
    if (kit.kit_flags & kit_update_only) return msg_nothing_to_update;
    return 0;
}

namespace {

// The installed version's decimal text, cut to the three places it has.
void set_version_text(RuleFacts& f) {
    char text[8];
    // Eight bytes hold any 16-bit value in decimal, "-32768" included; the second print keeps at
    // most three characters, so 1234 becomes "123".
    std::snprintf(text, sizeof text, "%d", f.installed_version);
    std::snprintf(f.version_text, sizeof f.version_text, "%.3s", text);
}

// The version file's text: the installed version, and the answer to the
// first forms question in the third place when it was asked. A text of one
// character has no third place and stays as it is.
void complete_version_text(RuleFacts& f) {
    set_version_text(f);
    // Example: version 96 with answer Y gives "96Y"; version 123 gives "12Y", its third digit
    // replaced; version 5 stays "5".
    if (f.answer_letter && std::strlen(f.version_text) >= 2) {
        f.version_text[2] = f.answer_letter;
        f.version_text[3] = 0;
    }
}

// Whether the rule leads to a change of the target: the final rules come
// first.
bool changes_target(const UpdateRule& rule) {
    // In table order the first such rule is 16, so the final checks run just before it.
    return rule.effect == RuleEffect::year_directories ||
           rule.effect == RuleEffect::write_version_file ||
           (rule.effect == RuleEffect::forms_question && rule.question == 4);
}

}  // namespace

ErrorCode run_update_rules(RuleFacts& f, const PlanHooks& hooks) {
    const InstallDescription& kit = *f.kit;
    bool final_checked = false;
    for (const UpdateRule& rule : update_rules) {
        // The test comes before rule_applies, so the final checks run once, at the first
        // target-changing row, even when that row is skipped for this kit.
        if (!final_checked && changes_target(rule)) {
            final_checked = true;
            InstallationCheck check = check_installation(f.target_drive, f.target_dir, kit.key_table);
            ErrorCode refusal = final_update_refusal(f, check);
            if (hooks.final_rules_checked) hooks.final_rules_checked(refusal, check, f);
            if (refusal) return refusal;
        }
        if (!rule_applies(rule, kit.key_table)) continue;
        // The test runs for every applying rule, including those whose effect only reads or
        // records a flag.
        bool held = rule.holds(f);
        // What only reads is done before the trace, so that it shows the result.
        switch (rule.effect) {
        case RuleEffect::read_server_path:
            // The server path is read only on a workstation, so server_path_set stays as it was
            // otherwise.
            if (held) f.server_path_set = static_cast<std::int16_t>(read_paths_settings(paths_table));
            break;
        case RuleEffect::read_installed_version:
            // The version is read whatever the test gave, and the detail is replaced with the
            // record read, so the trace shows that value.
            f.installed_version =
                static_cast<std::int16_t>(read_installed_version(kit.key_table, kit.version_key));
            set_version_text(f);
            std::snprintf(f.detail, sizeof f.detail, "%s record \"%s\" reads %d", kit.key_table,
                          kit.version_key, f.installed_version);
            break;
        case RuleEffect::set_stand0o: f.stand0o_present = held; break;
        case RuleEffect::set_stand55a_recent: f.stand55a_recent = held; break;
        case RuleEffect::set_stand550: f.stand550_present = held; break;
        default: break;
        }
        // Called after the reading effects, so a tracing caller sees the values just read.
        if (hooks.evaluated) hooks.evaluated(rule, held, f);
        if (!held) continue;
        switch (rule.effect) {
        // A refusal ends the rules at once: no later rule runs and nothing is marked due.
        case RuleEffect::refuse: return rule.code;
        case RuleEffect::forms_question:
            // Unlike the other hooks, forms_question and year_directories are called without a
            // null test, so every caller's hooks must supply both.
            hooks.forms_question(rule.question, f);
            // Only marked here; the chart file is removed by the caller once every check has
            // passed.
            if (rule.question == 4) f.chart_file_due = true;
            break;
        case RuleEffect::year_directories:
            // A non-zero code from the hook ends the rules with that code, and the year
            // directories are then not marked due.
            if (ErrorCode code = hooks.year_directories(f)) return code;
            f.year_directories_due = true;
            break;
        case RuleEffect::write_version_file:
            // Uses the answer letter that forms question 1 may have set earlier in the table.
            complete_version_text(f);
            f.version_file_due = true;
            if (hooks.version_file) hooks.version_file(f);
            break;
        default: break;
        }
    }
    // Zero means no rule refused; the facts and the flags marked due are left in f for the caller.
    return 0;
}
