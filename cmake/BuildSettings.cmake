# Build settings shared with the servers: the credential cipher's key and IV,
# the update server and the maker's web page. They become a generated header
# for the program and a JSON file for the simulator and the test scripts.

set(DEV_CIPHER_KEY "5A656E74726F2D446576656C6F706D656E742D4B65792121")
set(DEV_CIPHER_IV  "4465764976303031")

set(DEVOVIZA_CIPHER_KEY "${DEV_CIPHER_KEY}" CACHE STRING "Credential cipher key, 48 hex digits (24 bytes)")
set(DEVOVIZA_CIPHER_IV "${DEV_CIPHER_IV}" CACHE STRING "Credential cipher IV, 16 hex digits (8 bytes)")
set(DEVOVIZA_UPDATE_HOST "http://127.0.0.1:47815" CACHE STRING "Scheme and host of the update server")
set(DEVOVIZA_MAKER_PAGE "http://www.orvex.example/" CACHE STRING "The maker's web page")
option(DEVOVIZA_STARTUP_MARKS "Note the time of each start-up step for the bench (scripts/bench.sh)" OFF)
if(DEVOVIZA_STARTUP_MARKS)
  set(DEVOVIZA_STARTUP_MARKS_VALUE true)
else()
  set(DEVOVIZA_STARTUP_MARKS_VALUE false)
endif()

function(devoviza_hex_to_bytes hex expected_len out_var)
  string(LENGTH "${hex}" len)
  if(NOT len EQUAL expected_len OR NOT hex MATCHES "^[0-9A-Fa-f]+$")
    message(FATAL_ERROR "expected ${expected_len} hex digits, got '${hex}'")
  endif()
  string(REGEX REPLACE "([0-9A-Fa-f][0-9A-Fa-f])" "0x\\1, " bytes "${hex}")
  string(REGEX REPLACE ", $" "" bytes "${bytes}")
  set(${out_var} "${bytes}" PARENT_SCOPE)
endfunction()

devoviza_hex_to_bytes("${DEVOVIZA_CIPHER_KEY}" 48 DEVOVIZA_CIPHER_KEY_BYTES)
devoviza_hex_to_bytes("${DEVOVIZA_CIPHER_IV}" 16 DEVOVIZA_CIPHER_IV_BYTES)

string(TOUPPER "${DEVOVIZA_CIPHER_KEY}${DEVOVIZA_CIPHER_IV}" _pair)
if(_pair STREQUAL "${DEV_CIPHER_KEY}${DEV_CIPHER_IV}")
  message(STATUS "Cipher key and IV: the DEVELOPMENT pair (set DEVOVIZA_CIPHER_KEY and DEVOVIZA_CIPHER_IV for a release)")
else()
  message(STATUS "Cipher key and IV: configured pair")
endif()

set(DEVOVIZA_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in" "${DEVOVIZA_GENERATED_DIR}/build_settings.h" @ONLY)
configure_file("${CMAKE_CURRENT_LIST_DIR}/build_settings.json.in" "${CMAKE_BINARY_DIR}/build_settings.json" @ONLY)
