#include "driver/Console.h"

int main() {
    return tempora::runConsole(std::cin, std::cout);
}
