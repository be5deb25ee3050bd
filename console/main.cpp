/*
 * Holds the dialogue on the standard streams, with the default random source.
 */
#include <iostream>

#include "Console.h"

int main() { return tempora::runConsole(std::cin, std::cout); }
