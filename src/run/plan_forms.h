// The forms questions of the plan (rules 7, 8, 13 and 16).
#pragma once

#include "run/plan_rules.h"

// Asks forms question number (1 to 4) about entry facts.entry and sets that
// entry's flag word from the answer; question 1 also sets the answer letter,
// question 4 first deletes the year's payment chart. Escape or F10 ends the
// run.
void ask_forms_question(int number, RuleFacts& facts);
