# The button table's pure parts, one list for the suite's build and for the fuzz build: the
# model and its selector bits, the button-line reader, the version compare, the report
# decoding, the key text with its held-keys ledger, a run command's alternatives, a window
# condition's texts, a device condition's ids, the rules of the settings store and the
# fingerprint of a loaded table. No window, no registry.
set(ZAPPER_TABLE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(ZAPPER_TABLE_SOURCES
    ${ZAPPER_TABLE_DIR}/Model.cpp
    ${ZAPPER_TABLE_DIR}/ButtonLine.cpp
    ${ZAPPER_TABLE_DIR}/VersionCompare.cpp
    ${ZAPPER_TABLE_DIR}/RawReport.cpp
    ${ZAPPER_TABLE_DIR}/TableRules.cpp
    ${ZAPPER_TABLE_DIR}/TableDigest.cpp
    ${ZAPPER_TABLE_DIR}/HeldKeys.cpp
    ${ZAPPER_TABLE_DIR}/KeyCommand.cpp
    ${ZAPPER_TABLE_DIR}/RunAlternatives.cpp
    ${ZAPPER_TABLE_DIR}/WindowTexts.cpp
    ${ZAPPER_TABLE_DIR}/DeviceId.cpp)
set(ZAPPER_TABLE_INCLUDE_DIRS ${ZAPPER_TABLE_DIR})
