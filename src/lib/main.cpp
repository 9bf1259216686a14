/*
 * Hands the whole process to c_main and returns its exit status.
 */
#include "lib/program.hpp"

int main(int argc, char** argv) { return tickwell::c_main(argc, argv); }
