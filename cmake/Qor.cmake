# One static library per folder: every .cpp that is not a test, with the test
# executable built from the *_test.cpp files beside them.
#
#   qor_library(<name> [DEPS <public deps>...] [PRIVATE <private deps>...]
#               [TEST_DEPS <extra test deps>...])
function(qor_library nome)
  cmake_parse_arguments(A "" "" "DEPS;PRIVATE;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE todos CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(fontes)
  set(testes)
  foreach(f IN LISTS todos)
    if(f MATCHES "_test\\.cpp$" OR f MATCHES "/testes/")
      list(APPEND testes ${f})
    elseif(NOT f MATCHES "/ferramentas/")
      list(APPEND fontes ${f})
    endif()
  endforeach()
  add_library(qor_${nome} STATIC ${fontes})
  target_include_directories(qor_${nome} PUBLIC ${PROJECT_SOURCE_DIR}/libs)
  target_link_libraries(qor_${nome} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE})
  if(testes)
    add_executable(qor_${nome}_tests ${testes})
    target_link_libraries(qor_${nome}_tests PRIVATE qor_${nome} ${A_PRIVATE} ${A_TEST_DEPS}
                          GTest::gmock GTest::gtest_main)
    # The discovered tests' properties pass through a generated script that
    # splits a list, so the extra environment goes in as modifications, one
    # variable (NAME=value) at most.
    set(extra)
    if(QOR_TEST_ENV)
      string(FIND "${QOR_TEST_ENV}" "=" igual)
      string(SUBSTRING "${QOR_TEST_ENV}" 0 ${igual} variavel)
      math(EXPR depois "${igual} + 1")
      string(SUBSTRING "${QOR_TEST_ENV}" ${depois} -1 valor)
      set(extra ENVIRONMENT_MODIFICATION "${variavel}=set:${valor}")
    endif()
    gtest_discover_tests(qor_${nome}_tests DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "QOR_TEST_BIN=${PROJECT_BINARY_DIR}/bin" ${extra})
  endif()
endfunction()
