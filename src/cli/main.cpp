// SPDX-License-Identifier: GPL-3.0-or-later

#include <iostream>

#include "cli/driver.h"

// Hands the process's standard streams to runTovrik and returns its status.
int main(int argc, char* argv[]) {
    return tovrik::runTovrik(argc, argv, std::cout, std::cerr);
}
