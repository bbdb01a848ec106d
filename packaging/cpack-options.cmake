# Read by cpack when it makes the package. The package's dependencies come from
# dpkg-shlibdeps (Debian's dpkg-dev); without it CPack would quietly make a package that
# depends on none of the libraries the programs link.
cmake_policy(SET CMP0109 NEW) # a program is a file that may be executed
find_program(ASTRIVEL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT ASTRIVEL_DPKG_SHLIBDEPS)
  message(FATAL_ERROR "dpkg-shlibdeps is missing, which finds the package's dependencies: "
                      "install dpkg-dev (sudo apt install dpkg-dev)")
endif()
