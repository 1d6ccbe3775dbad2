# Hardened by default, as every Debian package is (dpkg-buildflags with hardening=+all): the strong
# stack protector, fortified C library calls, stack-clash and control-flow protection, PIE, and
# read-only relocations bound at start. On Windows: the stack protector, fortified calls where
# mingw-w64 has them, and ASLR with high entropy and DEP (the toolchain's defaults, checked by the
# Windows program's tests).
option(KINOLO_HARDENING "Build with the platform's hardening flags" ON)
if(NOT KINOLO_HARDENING OR MSVC)
  return()
endif()

include(CheckCXXCompilerFlag)
include(CheckPIESupported)

# Only what this compiler takes: control-flow protection, for one, exists on x86 alone.
function(kinolo_harden_if_supported flag)
  string(MAKE_C_IDENTIFIER "KINOLO_HAS${flag}" supported)
  check_cxx_compiler_flag(${flag} ${supported})
  if(${supported})
    add_compile_options(${flag})
  endif()
endfunction()

add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
add_link_options(-fstack-protector-strong)
# Windows probes every stack page already (its compilers always call the stack check for a large
# frame), and mingw-w64's GCC 12 fails on the flag inside unwinding code; control-flow protection
# of this kind is the ELF platforms'.
if(NOT WIN32)
  kinolo_harden_if_supported(-fstack-clash-protection)
  kinolo_harden_if_supported(-fcf-protection)
endif()

# Fortified calls need the optimiser, and the sanitizers check the same calls themselves. Some
# compilers (Ubuntu's) define a level of their own, which would be redefined.
if(NOT KINOLO_SANITIZE)
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
endif()

if(NOT WIN32)
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
