# The default build: optimized as the programs ship (-O2, the level the benchmarks measure),
# without debug information, which took a third of the build's time; the installer strips
# the programs anyway. Include after project().
if(NOT CMAKE_BUILD_TYPE)
    set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()
foreach(language C CXX)
    string(REPLACE "-O3" "-O2" CMAKE_${language}_FLAGS_RELEASE "${CMAKE_${language}_FLAGS_RELEASE}")
endforeach()
