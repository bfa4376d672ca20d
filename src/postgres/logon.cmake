# Dialect helper, password scrambling, logon settings, the logon itself and the SSH tunnel.
find_package(PkgConfig REQUIRED)
pkg_check_modules(NETTLE REQUIRED IMPORTED_TARGET nettle)
pkg_check_modules(LIBSSH REQUIRED IMPORTED_TARGET libssh)
target_sources(quandrel_postgres PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DBHelper.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CryptUtil.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DBLogonOption.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DBLogon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SSHConnection.cpp
)
target_link_libraries(quandrel_postgres PRIVATE PkgConfig::NETTLE PkgConfig::LIBSSH)
