# The 32-bit Windows DLL, for 32-bit IDEs.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CRYPTOPP cryptopp-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
