/*
 * Hands the arguments, program name first, to RunCli unchanged as strings.
 */
#include "cli/quelvo_cli.h"

int main(int argc, char** argv) { return quelvo::RunCli(std::vector<std::string>(argv, argv + argc)); }
