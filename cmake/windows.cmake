# The Windows build (cross-compiled with mingw-w64, see mingw-w64-x86_64.cmake).
#
# Boost (Asio and Beast, header-only here) and {fmt} come from the build
# machine's Debian headers. They are reached through a folder of their own
# that holds only these two, so that no other header of the build machine
# (glibc's, Linux's) can be picked up by mistake.
set(QH_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${QH_HOST_HEADERS})
foreach(dir boost fmt nlohmann)
  if(NOT EXISTS /usr/include/${dir})
    message(FATAL_ERROR "/usr/include/${dir} is missing: run scripts/deps.sh")
  endif()
  file(CREATE_LINK /usr/include/${dir} ${QH_HOST_HEADERS}/${dir} SYMBOLIC)
endforeach()

add_library(qh_boost INTERFACE)
target_include_directories(qh_boost SYSTEM INTERFACE ${QH_HOST_HEADERS})
# Windows 10 and later; the Winsock libraries Asio calls.
target_compile_definitions(qh_boost INTERFACE _WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX)
target_link_libraries(qh_boost INTERFACE ws2_32 mswsock)
add_library(Boost::boost ALIAS qh_boost)

# Debian has no Windows build of the {fmt} library: its header-only form.
add_library(qh_fmt INTERFACE)
target_include_directories(qh_fmt SYSTEM INTERFACE ${QH_HOST_HEADERS})
target_compile_definitions(qh_fmt INTERFACE FMT_HEADER_ONLY)
add_library(fmt::fmt ALIAS qh_fmt)

# std::thread comes with the POSIX-threads flavour of the compiler.
add_library(qh_threads INTERFACE)
add_library(Threads::Threads ALIAS qh_threads)

# Wide-character Windows calls throughout; the C and C++ runtimes and
# winpthread linked in, so the program needs no DLL of the compiler's.
add_compile_definitions(UNICODE _UNICODE)
add_link_options(-static -static-libgcc -static-libstdc++)

# The application: a windowed program (no console), with its version
# resource, manifest and icon, stripped.
function(qh_windows_executable target)
  target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/app/windows/quillhaven.rc)
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
  target_link_options(${target} PRIVATE -s)
  target_link_libraries(${target} PRIVATE shell32 user32 ole32 advapi32 comctl32)
endfunction()
