/*
 * Runs slot-sim's command line, writing to standard output and error.
 */
#include <iostream>

#include "slot_sim/slot_sim_cli.h"

int main(int argc, char** argv) { return slot::slot_sim_main(argc, argv, std::cout, std::cerr); }
