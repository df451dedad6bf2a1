// note_store_kill_helper <database> <first number>: the save loop on standard output.
#include "SaveLoop.h"

#include <string>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    return vantel::test::saveInALoop(QString::fromLocal8Bit(argv[1]), std::stoll(argv[2]), STDOUT_FILENO);
}
