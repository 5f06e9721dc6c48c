/*
 * Tunes the allocator before the application starts and returns its exit status.
 */
#include "app/run.h"
#include "base/allocator.h"

int main(int argc, char** argv) {
  zorvan::base::tune_allocator();
  return zorvan::app::run(argc, argv);
}
