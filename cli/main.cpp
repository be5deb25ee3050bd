/*
 * Sets up allocator and interrupt handling before runCli, whose result is the exit code.
 */
#include <iostream>

#include "AllocatorTuning.h"
#include "Cli.h"
#include "Interrupt.h"

int main(int argc, char** argv) {
    tempora::cli::tuneAllocator();
    tempora::cli::catchInterrupt();
    return tempora::runCli(argc, argv, std::cout, std::cerr, &tempora::cli::interruptFlag());
}
