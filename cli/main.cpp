/*
 * Tunes the allocator before runCli, whose result becomes the exit code.
 */
#include <iostream>

#include "AllocatorTuning.h"
#include "Cli.h"

int main(int argc, char** argv) {
    tempora::cli::tuneAllocator();
    return tempora::runCli(argc, argv, std::cout, std::cerr);
}
