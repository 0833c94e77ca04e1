# Every warning flag of the tree, in one place.
#
# Every C++ target, host and DOS, builds with these and without a warning
# (-Werror). The core (disk/, hpfs/, redirector/, installer/ and the portable
# platform files) adds the conversion checks of MORVANE_WARNINGS on both
# targets. GoogleTest's parameterized-test macros declare a parameter that
# the name generators of the tests shadow: morvane_gtest_warnings() turns
# -Wshadow off for a test executable, and for nothing else.
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:-Wall;-Wextra;-Wshadow;-Werror>")

set(MORVANE_WARNINGS -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion -Werror)

function(morvane_gtest_warnings target)
  target_compile_options(${target} PRIVATE -Wno-shadow)
endfunction()
