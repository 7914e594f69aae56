/*
 * Program entry: passes argc and argv to lf::process_entry and returns its status.
 */
#include "lib/app.h"

int main(int argc, char** argv) { return lf::process_entry(argc, argv); }
