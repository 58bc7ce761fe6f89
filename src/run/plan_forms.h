// The forms questions of the plan (rules 7, 8, 13 and 16).
#pragma once

#include "run/plan_rules.h"

// Asks forms question number (1 to 4) about entry facts.entry and sets that
// entry's flag word from the answer; question 1 also sets the answer letter,
// question 4 first finds the year's payment chart (reading the current year:
// a damaged paths.dbf ends the run). Escape or F10 ends the run. Nothing is
// written.
void ask_forms_question(int number, RuleFacts& facts);
// The chart step of question 4, when it was asked: deletes the year's
// payment chart G<year>\DBF\chabl17.dbf when it is the 99-byte one the kit
// replaces, and logs the outcome ("remove =0" deleted or kept, -1 absent).
void remove_chart_file();
