# The 64-bit Windows DLL, for 64-bit IDEs.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CRYPTOPP cryptopp-mingw64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
