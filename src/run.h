#ifndef TEC_RUN_H_
#define TEC_RUN_H_

#include "error/fatal_error.h"

/// The whole run: parses the command line (help, version and argument errors
/// end the process there), resolves paths, locations and roots, copies every
/// location in order and prints the report for the chosen format. Returns
/// the first fatal error, after which nothing more is done or printed.
Status run(int argc, char** argv);

#endif  // TEC_RUN_H_
