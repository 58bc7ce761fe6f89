// The codes of the message catalogue, named for what they report. A code is
// 16-bit: the high byte is the message group, the low byte the message. The
// numbers are fixed: they are what the log records ("Error! Type=  107")
// and what the catalogue (message_catalogue.cpp) is keyed by.
#pragma once

#include <cstdint>

using ErrorCode = std::uint16_t;

enum MessageCode : ErrorCode {
    // Group 0: about one file, diskette or directory, which the caller
    // names in error_context.
    msg_file_not_on_diskette = 0,     // a file that must be on the diskette is missing
    msg_file_unreadable = 1,          // a file cannot be read whole, or a table value is damaged
    msg_cannot_create_file = 2,       // a file cannot be written: the log, an answer file, CONFIG.SYS
    msg_target_too_full = 3,          // the target drive has too little free space
    msg_insert_diskette = 4,          // the next diskette is asked for
    msg_cannot_make_directory = 5,    // a directory of the package cannot be made
    msg_archive_failed = 7,           // a self-extracting archive did not unpack
    msg_foreign_directory = 8,        // the target directory holds something else
    msg_cannot_copy_archive = 11,     // a file of the kit cannot be copied to the target

    // Group 1: about the installation as a whole.
    msg_no_description = 256,         // no "*.###" file on the diskette
    msg_no_memory = 257,              // memory is short
    msg_nothing_to_update = 259,      // an update kit finds no installation
    msg_first_installation_only = 260,  // a first-installation kit finds one
    msg_diskette_removed = 262,       // the distribution directory is gone
    msg_damaged_description = 263,    // the description or variant file is damaged
    msg_needs_accounting = 264,       // the kit needs an installed accounting program
    msg_needs_payroll_92 = 265,       // the kit needs payroll 9.2 or later
    msg_version_unknown = 266,        // the installed version cannot be told
    msg_never_started = 267,          // the installed program was never started
    msg_needs_accounting_64 = 268,    // the accounting program is older than 6.4
    msg_budget_over_commercial = 269,     // a budget kit over a commercial installation
    msg_commercial_over_budget = 270,     // a commercial kit over a budget installation
    msg_budget_documents = 271,           // budget documents over a commercial installation
    msg_commercial_documents = 272,       // commercial documents over a budget installation
    msg_needs_accounting_96 = 273,    // the accounting program is not version 9.6

    // Group 2: keeping the previous version and the year directories.
    msg_cannot_save_previous = 527,   // the previous payroll version cannot be kept
    msg_year_copy_failed = 528,       // the year directories cannot be copied
    msg_personnel_copy_failed = 529,  // the personnel data cannot be copied
    msg_year_remove_failed = 530,     // the old year directories cannot be removed
    msg_bad_current_year = 531,       // the current year in paths.dbf is not usable
    msg_no_room_to_save = 532,        // too little space to keep the data
};
