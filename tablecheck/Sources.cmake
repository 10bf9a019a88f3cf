# The checker's own sources: the pure ones (its command line, a table file read, a line and a
# table checked, the report, the installers' includes, the table that the machine's policy
# makes Zapper's), which the fuzz build compiles too, and those that need Windows (the
# registry, files, the machine's state and the remote control).
set(TABLECHECK_DIR ${CMAKE_CURRENT_LIST_DIR})
set(TABLECHECK_PURE_SOURCES
    ${TABLECHECK_DIR}/CheckText.cpp
    ${TABLECHECK_DIR}/CommandLine.cpp
    ${TABLECHECK_DIR}/Finding.cpp
    ${TABLECHECK_DIR}/KeyNames.cpp
    ${TABLECHECK_DIR}/LineCheck.cpp
    ${TABLECHECK_DIR}/LineText.cpp
    ${TABLECHECK_DIR}/NsisInclude.cpp
    ${TABLECHECK_DIR}/RecordCheck.cpp
    ${TABLECHECK_DIR}/Report.cpp
    ${TABLECHECK_DIR}/TableCheck.cpp
    ${TABLECHECK_DIR}/TableChoice.cpp
    ${TABLECHECK_DIR}/TableSource.cpp
    ${TABLECHECK_DIR}/UserCopy.cpp
    ${TABLECHECK_DIR}/WixInclude.cpp)
set(TABLECHECK_WINDOWS_SOURCES
    ${TABLECHECK_DIR}/Explain.cpp
    ${TABLECHECK_DIR}/Learn.cpp
    ${TABLECHECK_DIR}/RegistryTable.cpp
    ${TABLECHECK_DIR}/RunCheck.cpp
    ${TABLECHECK_DIR}/TextFile.cpp)
