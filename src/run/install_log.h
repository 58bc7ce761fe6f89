// The installation log: standard output reopened on "\ins_info.$$$".
#pragma once

// Opens the log in the root of the target drive, else of drive C:; ends the
// run with message 2 when neither can be written.
void open_install_log();
