/*
 * Forwards the process's arguments and exit status to app::main unchanged.
 */
#include "app/Main.hpp"

int main(int argc, char** argv) {
    return app::main(argc, argv);
}
