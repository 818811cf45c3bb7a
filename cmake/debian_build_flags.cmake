# Debian's build flags: what dpkg-buildflags gives with every hardening feature on (fortified libc
# calls, the strong stack protector, relocations made read-only and bound at start-up), as
# Debian builds its own packages. Executables are position-independent by the compiler's own
# default on Debian, which is why dpkg-buildflags names no flag for that.
#
# The build type keeps its optimisation and debug flags (dpkg-buildflags' -O2 and -g are left
# out). Debug builds go without them, since fortified calls need an optimised build, and so do
# the sanitizer and fuzz builds, whose runtimes intercept the same libc calls.
option(NARROWBY_HARDENING "Build with Debian's hardening flags (dpkg-buildflags)" ON)

function(narrowby_use_debian_build_flags)
  find_program(NARROWBY_DPKG_BUILDFLAGS dpkg-buildflags)
  if(NOT NARROWBY_DPKG_BUILDFLAGS)
    message(WARNING "dpkg-buildflags (package dpkg-dev) was not found: the programs are built "
                    "without Debian's hardening flags")
    return()
  endif()
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    # Run in the source folder, so that its -ffile-prefix-map names the sources by relative paths.
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${NARROWBY_DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(O.*|g)$")
    set(${kind} "${flags}")
  endforeach()
  set(compile_flags ${CPPFLAGS} ${CXXFLAGS})
  set(optimised "$<NOT:$<CONFIG:Debug>>")
  add_compile_options("$<${optimised}:${compile_flags}>")
  add_link_options("$<${optimised}:${LDFLAGS}>")
  list(JOIN compile_flags " " compile_shown)
  list(JOIN LDFLAGS " " link_shown)
  message(STATUS "Debian's build flags (not in Debug builds): ${compile_shown} ${link_shown}")
endfunction()

if(NARROWBY_HARDENING AND NOT (NARROWBY_SANITIZE OR NARROWBY_THREAD_SANITIZER OR NARROWBY_FUZZ))
  narrowby_use_debian_build_flags()
endif()
