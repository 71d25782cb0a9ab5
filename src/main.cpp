/*
 * Runs the program; any returned error is reported, and the exit code is 1.
 */
#include "error/fatal_error.h"
#include "error/output.h"
#include "run.h"

int main(int argc, char** argv) {
  prepare_standard_streams();
  if (Status error = run(argc, argv)) {
    report_fatal_error(*error);
    return 1;
  }
  return 0;
}
