// Host names that are not DOS names, with the DOS name each must get in a
// directory that holds all of them. Tests put every file with its own host
// name as content, so a read shows which file a DOS name reached.
#pragma once

#include <string>
#include <vector>

#include "host/cp866.h"

namespace kit_test {

struct HostName {
    std::string host;
    std::string dos;  // CP866
};

inline const std::vector<HostName>& host_names() {
    static const std::vector<HostName> names = {
        {"LEDGER.DBF", "LEDGER.DBF"},        // a DOS name as it stands
        {"ledger.dbf.bak", "LEDGER~1.BAK"},  // never reached as LEDGER.DBF
        {"stand55b.dbf~", "STAND5~1.DBF"},
        {"longname1.txt", "LONGNA~1.TXT"},
        {"longname2.txt", "LONGNA~2.TXT"},
        {"..\\..\\DATA", "_~1._DA"},         // backslashes are no path here
        {".settings_long", "SETTIN~1"},
        {"dir.", "DIR~1"},
        {"README.TXT", "README.TXT"},
        {"readme.txt", "README~1.TXT"},      // the upper-case name keeps its own
        {"Notes.Txt", "NOTES.TXT"},
        {"отчет.txt", "ОТЧЕТ.TXT"_cp},
        {"naïve.txt", "NA_VE~1.TXT"},        // ï has no CP866 form
        {"a b.txt", "AB~1.TXT"},
        {"x\x01y", "X_Y~1"},
        {"with+plus.txt", "WITH_P~1.TXT"},
    };
    return names;
}

}  // namespace kit_test
