#include <iostream>

#include "Cli.h"

int main(int argc, char** argv) { return tempora::runCli(argc, argv, std::cout, std::cerr); }
