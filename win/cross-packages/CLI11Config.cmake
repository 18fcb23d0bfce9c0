# CLI11 for the cross build: the build machine's headers, without the rest of its include
# directory (whose C library headers must not reach the cross compiler).
if(NOT TARGET CLI11::CLI11)
  set(kq_cli11_headers ${CMAKE_BINARY_DIR}/cross-headers/CLI11)
  file(MAKE_DIRECTORY ${kq_cli11_headers})
  file(CREATE_LINK /usr/include/CLI ${kq_cli11_headers}/CLI SYMBOLIC)
  add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${kq_cli11_headers})
endif()
set(CLI11_FOUND TRUE)
