// How narrowby-filter tells what went wrong: one line on stderr, "narrowby-filter: " and then
// the reason, which starts with the input's name and ": " when an input is concerned.
//
// What the load or the filter throws (out of memory, a system error, any other exception) is
// caught where an input is searched and becomes such a line; the run goes on with the next
// input and ends with status 2, never with an abort.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace narrowby::cli {

void reportFailure(std::string_view reason);

// A short reason for `thrown` (not null): "out of memory" for bad_alloc, else what() says.
std::string describeException(std::exception_ptr thrown);

}  // namespace narrowby::cli
