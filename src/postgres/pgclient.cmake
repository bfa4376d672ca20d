# Thin RAII layer over libpq used by every database piece.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)
target_sources(quandrel_postgres PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/PgConnection.cpp
)
target_link_libraries(quandrel_postgres PUBLIC PkgConfig::LIBPQ)
