// The decisions of the installation plan that depend on the target: new
// installation or update, the update rules in their order, and the final
// rules of each mode. One table and one order serve the installer, which
// acts on them, and kitpack's plan command, which only reports them; what
// each does where a rule acts is given as hooks.
#pragma once

#include <cstdint>

#include "preserve/version_records.h"
#include "run/description.h"
#include "ui/message_codes.h"

// What step 9 of the plan finds in the target directory.
enum class TargetKind {
    new_missing,             // the directory cannot be entered
    new_empty,               // no file in it (subdirectories do not count)
    new_without_key_table,   // key table stand55k.dbf, and no stand55k.dbf there
    foreign,                 // files, but none of the package's tables: message 8
    update,                  // an installation of the package
};
// Classifies the target directory; entered tells whether it could be
// entered, and it is then the current directory.
[[nodiscard]] TargetKind classify_target(bool entered, const char* key_table);
// A short English phrase for each kind, for reports.
const char* target_kind_text(TargetKind kind);

// What the rules read and settle, in the installer's run context or in
// kitpack's own record.
struct RuleFacts {
    const InstallDescription* kit;
    std::int16_t target_drive;         // where the installation check looks
    const char* target_dir;
    std::int16_t network_version;
    std::int16_t server_install;
    std::int16_t server_path_set;      // rule 1
    std::int16_t installed_version;    // rule 2
    char version_text[4];              // rule 2, completed by the forms question 1
    char answer_letter;                // 'Y' or 'N' once forms question 1 is answered, else 0
    std::int16_t stand0o_present, stand55a_recent, stand550_present;   // rules 9 to 11
    int entry;                         // the entry a forms question is about
    char detail[160];                  // what the last condition found, in English
    // The steps that change the target, left by the rules to be carried
    // out once the plan has passed its last check, in this order.
    bool chart_file_due;               // forms question 4 was asked
    bool year_directories_due;         // rule 17 held and its hook let the plan go on
    bool version_file_due;             // rule 18 held; version_text is complete
};

// What a rule does when it applies and its condition holds.
enum class RuleEffect {
    read_server_path,     // server_path_set from paths.dbf (read_paths_settings)
    read_installed_version,   // from the key table's record version_key
    refuse,               // the plan is refused with the rule's message
    forms_question,       // the forms question numbered by argument
    set_stand0o,          // the flags take the condition's value
    set_stand55a_recent,
    set_stand550,
    year_directories,     // the year-directory step (saving the previous version)
    write_version_file,
};

struct UpdateRule {
    int number;                    // 1 to 18
    const char* key_tables[2];     // the key tables it is for; none: every kit
    const char* condition;         // the condition in words, for reports
    bool (*holds)(RuleFacts& facts);
    RuleEffect effect;
    ErrorCode code;                // refuse: the message
    int question;                  // forms_question: 1 to 4
};

inline constexpr int update_rule_count = 18;
extern const UpdateRule update_rules[update_rule_count];

// true when the rule is for the kit's key table.
[[nodiscard]] bool rule_applies(const UpdateRule& rule, const char* key_table);

// Where the installer and kitpack differ: what is done where a rule asks
// the operator or plans a change of the target. Every hook runs with the
// target directory current and leaves it current, and none writes to the
// target: the changes (facts.*_due) are carried out by the caller after
// the plan's last check. The rules that only read (the server path, the
// versions, the flags) are done by run_update_rules itself.
struct PlanHooks {
    // After each applicable rule's condition was evaluated (may be null).
    void (*evaluated)(const UpdateRule& rule, bool held, const RuleFacts& facts);
    // forms_question: asks question about facts.entry (returns only when
    // answered; question 1 sets facts.answer_letter).
    void (*forms_question)(int question, RuleFacts& facts);
    // year_directories: plans the step (asks and checks): 0, or the code to
    // report.
    ErrorCode (*year_directories)(RuleFacts& facts);
    // write_version_file, with facts.version_text complete (may be null).
    void (*version_file)(RuleFacts& facts);
    // After the final rules of an update, with their outcome (may be null).
    void (*final_rules_checked)(ErrorCode refusal, InstallationCheck check,
                                const RuleFacts& facts);
};

// Runs the update rules in their order, with the target directory current.
// The final rules of an update (final_update_refusal) are checked after
// rule 15, before the first rule that leads to a change of the target (the
// chart file of forms question 4, the year directories, the version file),
// so that the operator is asked nothing about changes a refusal would not
// let happen. The rules change nothing on the target themselves: they set
// the facts' *_due flags. Returns 0 when the plan may go on, or the code of
// the first refusal (nothing after it is run).
[[nodiscard]] ErrorCode run_update_rules(RuleFacts& facts, const PlanHooks& hooks);
// The final rules of an update: 260 for a kit without overlay_allowed, 267
// for a package never started there (except on a network workstation whose
// paths.dbf names a server path), else 0.
[[nodiscard]] ErrorCode final_update_refusal(const RuleFacts& facts, InstallationCheck check);
// The final rules of a new installation: 264, 265, 259 in this order, else 0.
[[nodiscard]] ErrorCode final_new_refusal(const InstallDescription& kit);
