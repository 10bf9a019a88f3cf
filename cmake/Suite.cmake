# Shared settings of the suite's own targets.

include(${CMAKE_CURRENT_LIST_DIR}/CompileSettings.cmake)

# Every source file records its path as ".\File.cpp", as the log shows it.
function(suite_source_paths target)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.(cpp|c)$")
            continue()
        endif()
        get_filename_component(absolute ${source} ABSOLUTE BASE_DIR ${source_dir})
        get_filename_component(folder ${absolute} DIRECTORY)
        set_source_files_properties(${absolute} TARGET_DIRECTORY ${target}
            PROPERTIES COMPILE_OPTIONS "-fmacro-prefix-map=${folder}/=.\\")
    endforeach()
endfunction()

# Compile settings for product code, libraries included.
function(suite_product_target target)
    target_compile_options(${target} PRIVATE ${SUITE_WARNINGS} -fno-exceptions)
    target_compile_definitions(${target} PRIVATE ${SUITE_DEFINITIONS})
    suite_source_paths(${target})
endfunction()

# A program of the suite: static runtime, wide entry point.
function(suite_program target)
    suite_product_target(${target})
    target_link_options(${target} PRIVATE -static -municode)
endfunction()

# Test and tool code: the same warnings, exceptions allowed (GoogleTest uses them).
function(suite_test_target target)
    target_compile_options(${target} PRIVATE ${SUITE_WARNINGS})
    target_compile_definitions(${target} PRIVATE ${SUITE_DEFINITIONS})
    target_link_options(${target} PRIVATE -static)
endfunction()

# The GoogleTest suites and tests declared in `source`, for suite_add_gtest: appends each
# suite to `suites_var` and each test as SUITE.TEST to `tests_var`. A test macro is read only
# when it stands at the start of a line with its suite's name on that line; the configure fails
# on any other, so that no test is left out of the run unseen.
function(suite_gtest_declarations source suites_var tests_var)
    set(any_macro "(^|[^A-Za-z0-9_])(TYPED_)?TEST(_F|_P)?[ \t]*\\(")
    set(readable "^(TEST|TEST_F|TEST_P)\\(([A-Za-z0-9_]+),")
    file(STRINGS ${source} lines REGEX "${any_macro}")
    set(suites ${${suites_var}})
    set(count 0)
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "//.*$" "" code "${line}")
        if(NOT code MATCHES "${any_macro}")
            continue()
        endif()
        if(NOT code MATCHES "${readable}")
            message(FATAL_ERROR "${source}: the test registration cannot read this test: "
                                "\"${line}\". Write TEST, TEST_F or TEST_P at the start of a "
                                "line, with the suite's name on that line.")
        endif()
        list(APPEND suites ${CMAKE_MATCH_2})
        math(EXPR count "${count} + 1")
    endforeach()
    # The test's own name may stand on the next line.
    file(READ ${source} text)
    string(REGEX MATCHALL
           "\n(TEST|TEST_F|TEST_P)\\([A-Za-z0-9_]+,[ \t\r\n]*[A-Za-z0-9_]+[ \t\r\n]*\\)"
           declarations "\n${text}")
    list(LENGTH declarations found)
    if(NOT found EQUAL count)
        message(FATAL_ERROR "${source}: ${count} test macros, ${found} of them readable with "
                            "their test's name")
    endif()
    set(tests ${${tests_var}})
    foreach(declaration IN LISTS declarations)
        string(REGEX REPLACE "^\n(TEST|TEST_F|TEST_P)\\(([A-Za-z0-9_]+),[ \t\r\n]*([A-Za-z0-9_]+).*"
               "\\2.\\3" test "${declaration}")
        list(APPEND tests ${test})
    endforeach()
    set(${suites_var} ${suites} PARENT_SCOPE)
    set(${tests_var} ${tests} PARENT_SCOPE)
endfunction()

# A GoogleTest program registered as one ctest entry per test suite found in its sources,
# so that suites run in parallel while each pays for one Wine process start only.
#   LOCKS: resources the tests share with others (for example "registry").
#   LABELS: ctest labels of every entry; "slow" marks entries that wait out real time (the
#   programs' own waits), which the quick loop leaves out ("ctest --preset quick").
#   SLOW_SUITES: suites labelled "slow" beside LABELS.
#   SPLIT_SUITES: suites registered as one entry per test (TARGET.SUITE.TEST), so that ctest
#   can run their tests side by side; only for suites whose tests share no started program.
#   LONG_SUITES: suites that wait out a minute or more of real time; they run only when asked
#   for (configuration "Long": "ctest --preset long", "--preset everything"), labelled "long".
# The configure fails when a named suite is not among the sources' suites.
function(suite_add_gtest target)
    cmake_parse_arguments(arg "" "TIMEOUT" "SOURCES;LIBRARIES;LOCKS;LABELS;SLOW_SUITES;SPLIT_SUITES;LONG_SUITES"
                          ${ARGN})
    add_executable(${target} ${arg_SOURCES})
    target_link_libraries(${target} PRIVATE ${arg_LIBRARIES} suite_test_support suite_test_main)
    suite_test_target(${target})
    # A test's own code is built for a quick build (-Og halves its compile time); the product
    # code it links is built as it ships.
    target_compile_options(${target} PRIVATE -Og)
    target_precompile_headers(${target} REUSE_FROM suite_test_pch)
    # Each test program has a folder of its own, so that files beside it are its own.
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target})
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${folder})
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT 300)
    endif()
    set(suites "")
    set(tests "")
    foreach(source IN LISTS arg_SOURCES)
        get_filename_component(absolute ${source} ABSOLUTE)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${absolute})
        if(absolute MATCHES "\\.(cpp|h)$")
            suite_gtest_declarations(${absolute} suites tests)
        endif()
    endforeach()
    list(REMOVE_DUPLICATES suites)
    foreach(named IN LISTS arg_SLOW_SUITES arg_SPLIT_SUITES arg_LONG_SUITES)
        if(NOT named IN_LIST suites)
            message(FATAL_ERROR "${target}: no suite ${named} in its sources")
        endif()
    endforeach()

    # name, then the GoogleTest filter of each entry; long entries apart.
    set(entries "")
    foreach(suite IN LISTS suites)
        if(suite IN_LIST arg_SPLIT_SUITES)
            foreach(test IN LISTS tests)
                if(test MATCHES "^${suite}\\.")
                    list(APPEND entries "${target}.${test}|${test}:*/${test}/*")
                endif()
            endforeach()
        else()
            list(APPEND entries "${target}.${suite}|${suite}.*:*/${suite}.*")
        endif()
    endforeach()
    foreach(entry IN LISTS entries)
        string(REPLACE "|" ";" parts "${entry}")
        list(GET parts 0 name)
        list(GET parts 1 filter)
        string(REGEX REPLACE "^${target}\\.([A-Za-z0-9_]+).*" "\\1" suite "${name}")
        set(labels ${arg_LABELS})
        if(suite IN_LIST arg_SLOW_SUITES)
            list(APPEND labels slow)
        endif()
        if(suite IN_LIST arg_LONG_SUITES)
            add_test(NAME ${name} COMMAND ${target} --gtest_filter=${filter}
                     CONFIGURATIONS Long WORKING_DIRECTORY ${folder})
            list(APPEND labels slow long)
        else()
            add_test(NAME ${name} COMMAND ${target} --gtest_filter=${filter}
                     WORKING_DIRECTORY ${folder})
        endif()
        list(REMOVE_DUPLICATES labels)
        set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED WinePrefix TIMEOUT ${arg_TIMEOUT})
        if(arg_LOCKS)
            set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${arg_LOCKS}")
        endif()
        if(labels)
            set_tests_properties(${name} PROPERTIES LABELS "${labels}")
        endif()
    endforeach()
endfunction()
