# Shared build settings of every Kelvarin target.

find_program(KELVARIN_CCACHE ccache)
if(KELVARIN_CCACHE)
  # Compilations that use a precompiled header are cached only with this sloppiness.
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros
      ${KELVARIN_CCACHE})
endif()

# mold links the many test executables several times faster than the default linker. Not for
# the fuzz targets: linked by mold, libFuzzer's driver jumps to unrelocated addresses. They link
# with LLVM's lld, in about a quarter of the default linker's time.
find_program(KELVARIN_MOLD mold)
if(KELVARIN_MOLD AND NOT KELVARIN_FUZZ)
  add_link_options(-fuse-ld=mold)
endif()
if(KELVARIN_FUZZ)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld KELVARIN_LLD)
  if(KELVARIN_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

# Binaries side by side so the program finds its plug-ins in bin/plugins.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "" FORCE)
endif()

# Log lines name their source relative to the source root, whether the compiler sees
# absolute paths or (through ccache's base directory) paths relative to the build folder.
file(RELATIVE_PATH KELVARIN_SOURCE_FROM_BUILD ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
string(REGEX REPLACE "/$" "" KELVARIN_SOURCE_FROM_BUILD "${KELVARIN_SOURCE_FROM_BUILD}")
add_compile_options(-Wall -Wextra
  -fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=
  -fmacro-prefix-map=${KELVARIN_SOURCE_FROM_BUILD}/=)
add_compile_definitions(QT_DEPRECATED_WARNINGS QT_NO_FOREACH QT_USE_QSTRINGBUILDER)

if(KELVARIN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr
                      -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined -fno-sanitize=vptr)
endif()

# Fuzzing: every library is instrumented for libFuzzer; only the targets under fuzz/ link its driver.
if(KELVARIN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KELVARIN_FUZZ needs clang (scripts/fuzz configures it)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=vptr
                      -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined -fno-sanitize=vptr)
endif()

# kelvarin_library(<target> <SHARED|STATIC> <dir>...): a library built from every
# source below the given folders, as a unity build when enabled.
function(kelvarin_unity target)
  if(KELVARIN_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 12)
  endif()
endfunction()

# kelvarin_plugin(<target> SOURCES ... [LIBS ...]): a Qt plug-in module in bin/plugins.
function(kelvarin_plugin target)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${target} MODULE ${P_SOURCES})
  target_link_libraries(${target} PRIVATE Kelvarin_Comm Kelvarin_Contract ${P_LIBS})
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/plugins PREFIX "")
  set_property(GLOBAL APPEND PROPERTY KELVARIN_PLUGINS ${target})
endfunction()

# kelvarin_track_sources(<target> <sources>...): re-runs the target's moc step when the
# globbed source list changes (CMake's autogen time stamp does not notice new files).
function(kelvarin_track_sources target)
  list(SORT ARGN)
  string(REPLACE ";" "\n" content "${ARGN}")
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  set(previous "")
  if(EXISTS ${list_file})
    file(READ ${list_file} previous)
  endif()
  if(NOT previous STREQUAL "${content}\n")
    file(WRITE ${list_file} "${content}\n")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()

# kelvarin_lean_moc(): every AUTOMOC target below the top folder runs moc through cmake/moc.sh.in.
# moc reads what a header includes for Qt's and this project's macros, Q_OBJECT classes and
# enums; AUTOMOC also hands it the compiler's own include folders, and preprocessing the C++
# library behind every Qt header was most of each moc run. The wrapper leaves those folders out
# (the generated code is the same). Called once, after every target is defined.
function(kelvarin_lean_moc)
  get_target_property(moc Qt5::moc IMPORTED_LOCATION)
  set(skipped)
  foreach(dir ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
    list(APPEND skipped "\"-I${dir}\"")
  endforeach()
  if(NOT moc OR NOT skipped)
    return()
  endif()
  string(REPLACE ";" "|" KELVARIN_MOC_SKIPPED "${skipped}")
  set(KELVARIN_MOC ${moc})
  set(wrapper ${CMAKE_BINARY_DIR}/kelvarin_moc.sh)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/moc.sh.in ${wrapper}
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE @ONLY)
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(automoc ${target} AUTOMOC)
      if(automoc)
        set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${wrapper})
      endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
  endwhile()
endfunction()
