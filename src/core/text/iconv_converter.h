// IconvConverter: one glibc iconv conversion descriptor, closed with the object.
//
// The only place the program talks to iconv. A converter keeps no state between calls: each
// call starts from the initial shift state. One that cannot be made throws (std::bad_alloc when
// memory is short), so that a failure to convert never stands for text that cannot be converted.
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

namespace narrowby {

class IconvConverter {
  public:
    // Throws when glibc cannot make the converter.
    IconvConverter(const char* to, const char* from);
    ~IconvConverter();
    IconvConverter(const IconvConverter&) = delete;
    IconvConverter& operator=(const IconvConverter&) = delete;

    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much of `in` as it can and appends it to `out`. On a sequence it cannot
    // convert (undefined, or cut off at the end of `in`) it stops and returns false with `in`
    // advanced to that sequence; true when all of `in` was converted.
    bool convert(std::string_view& in, std::string& out);

    // All of `in` converted, or empty when any of it fails to convert.
    std::string convertAll(std::string_view in);

  private:
    iconv_t cd_;
};

}  // namespace narrowby
