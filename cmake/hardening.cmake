# The hardening Debian builds its packages with: stack protector and stack
# clash protection, checked libc calls (optimised builds only: they need the
# optimiser, and the sanitizers check those calls their own way), programs
# loaded at a random address (PIE), and a relocation table made read-only
# once every symbol is bound at start (relro, now).
option(VORALIX_HARDEN "Build with Debian's hardening flags" ON)
if(NOT VORALIX_HARDEN)
  return()
endif()
include(CheckCXXCompilerFlag)
include(CheckPIESupported)

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
check_pie_supported()
foreach(flag IN ITEMS -fstack-protector-strong -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "VORALIX_HAS${flag}" supported)
  check_cxx_compiler_flag(${flag} ${supported})
  if(${supported})
    add_compile_options(${flag})
  endif()
endforeach()
add_compile_options(-Wformat -Werror=format-security)
add_link_options(LINKER:-z,relro LINKER:-z,now)

# The checked libc calls for the code the programs are built from, every
# target in the given folders and below (called once they are added). The
# tests and benchmarks are not shipped, and call some functions for effect
# only.
function(voralix_fortify)
  if(VORALIX_SANITIZE OR VORALIX_FUZZ)
    return()
  endif()
  list(TRANSFORM ARGN PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE folders)
  while(folders)
    list(POP_FRONT folders folder)
    if(NOT EXISTS ${folder}/CMakeLists.txt)
      continue()
    endif()
    get_property(below DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${below})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
        target_compile_options(${target} PRIVATE "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
      endif()
    endforeach()
  endwhile()
endfunction()
