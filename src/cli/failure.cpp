/*
 * Turns a caught exception into reason text by rethrowing it, and writes a reason to stderr as one
 * prefixed line.
 */
#include "cli/failure.h"

#include <cstdio>
#include <new>

namespace narrowby::cli {

void reportFailure(std::string_view reason) {
    std::string line = "narrowby-filter: ";
    line.append(reason);
    line += '\n';
    // Written by length, so a NUL inside the reason does not cut the line short.
    std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string describeException(std::exception_ptr thrown) {
    try {
        std::rethrow_exception(thrown);
    } catch (const std::bad_alloc&) {
        // Caught ahead of its base std::exception, which would otherwise take it and return
        // what().
        return "out of memory";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace narrowby::cli
