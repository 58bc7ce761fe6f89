// Placeholder until the subcommand lands; delete when replaced.
#include "kitpack/commands.h"
int kitpack_description(int, char**) { return 2; }
