# nlohmann/json for the cross build: the build machine's headers, without the rest of its
# include directory (whose C library headers must not reach the cross compiler).
if(NOT TARGET nlohmann_json::nlohmann_json)
  set(kq_json_headers ${CMAKE_BINARY_DIR}/cross-headers/nlohmann_json)
  file(MAKE_DIRECTORY ${kq_json_headers})
  file(CREATE_LINK /usr/include/nlohmann ${kq_json_headers}/nlohmann SYMBOLIC)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${kq_json_headers})
endif()
set(nlohmann_json_FOUND TRUE)
