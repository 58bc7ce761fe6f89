// The DOS error number that the last failing call left. It belongs to the
// common part of the layer because every part sets it: the environment and
// memory here, the file system and the command interpreter in src/host/fs.
#include "host/dos.h"

int dos_errno = 0;
