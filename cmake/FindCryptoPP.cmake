# Crypto++: Debian's libcrypto++-dev natively; for MinGW the static library
# that scripts/setup cross-builds into its cache folder (found through the
# toolchain's find root). Defines the imported target CryptoPP::CryptoPP.
find_path(CryptoPP_INCLUDE_DIR NAMES cryptopp/sha.h crypto++/sha.h)
find_library(CryptoPP_LIBRARY NAMES cryptopp crypto++)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(CryptoPP REQUIRED_VARS CryptoPP_LIBRARY CryptoPP_INCLUDE_DIR)

if(CryptoPP_FOUND AND NOT TARGET CryptoPP::CryptoPP)
  add_library(CryptoPP::CryptoPP UNKNOWN IMPORTED)
  set_target_properties(CryptoPP::CryptoPP PROPERTIES
    IMPORTED_LOCATION "${CryptoPP_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${CryptoPP_INCLUDE_DIR}")
endif()
