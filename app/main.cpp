// Mollo's entry: the whole program is `run`.

#include "app/Run.h"

int main(int argc, char** argv) {
    return zq::win::run(argc, argv);
}
