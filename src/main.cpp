/*
 * Hands the command line to nimbrel::cmd::Main and returns its result as the exit status.
 */
#include "cmd/root.h"

int main(int argc, char** argv) { return nimbrel::cmd::Main(argc, argv); }
