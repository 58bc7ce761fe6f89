// kitpack's subcommands, one family per file.
#pragma once

int kitpack_description(int argc, char** argv);  // pack / unpack / check of descriptions and scen.set
int kitpack_dbf(int argc, char** argv);          // kitpack dbf FILE
int kitpack_versions(int argc, char** argv);     // kitpack versions DIR
int kitpack_archive(int argc, char** argv);      // kitpack archive ARCHIVE INPUT... [--stub FILE]
int kitpack_table(int argc, char** argv);         // kitpack table TEXT FILE
int kitpack_verify(int argc, char** argv);        // kitpack verify DIST-DIR...
int kitpack_image(int argc, char** argv);         // kitpack image DIR OUT.img [--size KB]
int kitpack_plan(int argc, char** argv);          // kitpack plan KIT-DESCRIPTION TARGET-DIR
int kitpack_screens(int argc, char** argv);       // kitpack screens DUMP-DIR OUT.html
int kitpack_log(int argc, char** argv);           // kitpack log FILE
int kitpack_build(int argc, char** argv);         // kitpack build MANIFEST OUTDIR [--images]
