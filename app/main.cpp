#include "app/run.h"

int main(int argc, char** argv) { return zorvan::app::run(argc, argv); }
