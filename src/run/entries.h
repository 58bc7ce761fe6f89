// Entry processing: diskette 1 again, then every entry of the description
// in order, and the wait for a labelled diskette.
#pragma once

// The key of the current work month in paths.dbf (field 1); the month is
// field 2. A month directory is named from it.
extern const char* const current_month_key;

// The label of the first diskette, as the requests show it.
extern const char* const first_diskette_label;

// Asks for diskette 1 again, then walks the entry list once: directory
// entries make their directories (year and month directories named from
// paths.dbf), file entries are looked for on the diskette in the drive
// (the next numbered diskette is asked for when one is missing) and are
// unpacked or copied. Returns when every entry is in place; failures end
// the run inside.
void process_entries();

// Returns when `file` is in the distribution directory. The first request
// shows `label` with message 4 and goes on at any key; every later one
// names the missing file with message 0, and F10 ends the run there. After
// diskette 1 the whole disk-1 file list must be present too.
void wait_for_diskette(const char* label, const char* file);
