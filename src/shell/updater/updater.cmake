# Build settings of the updater: the release feed and the public key that every
# downloaded package must be signed with. Include this file, then call
# tickwell_update_settings(<target>) for the target that builds the configuration;
# it can then #include "update_settings.hpp" for `update_endpoint` and `update_pubkey`.
#
#   -DTICKWELL_UPDATE_ENDPOINT=https://<host>/downloads/latest.json
#   -DTICKWELL_UPDATE_PUBKEY_FILE=<minisign public-key file>   (the private half never enters the tree)
#   -DTICKWELL_UPDATE_MAX_PACKAGE_MIB=512                        (the largest package downloaded)

set(TICKWELL_UPDATE_ENDPOINT "https://updates.example.com/downloads/latest.json"
    CACHE STRING "The updater's release feed: an HTTPS URL whose path is /downloads/latest.json")
set(TICKWELL_UPDATE_PUBKEY_FILE "${CMAKE_CURRENT_LIST_DIR}/release-key.pub"
    CACHE FILEPATH "The minisign public-key file whose secret half signs update packages")

set(TICKWELL_UPDATE_MAX_PACKAGE_MIB 512
    CACHE STRING "The largest update package the updater downloads, in MiB; larger ones are refused as they arrive")

if(NOT TICKWELL_UPDATE_MAX_PACKAGE_MIB MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "TICKWELL_UPDATE_MAX_PACKAGE_MIB must be a whole number of MiB, not ${TICKWELL_UPDATE_MAX_PACKAGE_MIB}")
endif()
# The updater reads it as kMaxUpdatePackageBytes (updater.hpp).
target_compile_definitions(tickwell_shell PUBLIC TICKWELL_UPDATE_MAX_PACKAGE_MIB=${TICKWELL_UPDATE_MAX_PACKAGE_MIB})

if(NOT TICKWELL_UPDATE_ENDPOINT MATCHES "^https://[A-Za-z0-9.-]+(:[0-9]+)?/downloads/latest\\.json$")
  message(FATAL_ERROR "TICKWELL_UPDATE_ENDPOINT must be https://<host>/downloads/latest.json, not ${TICKWELL_UPDATE_ENDPOINT}")
endif()

# Standard base64 of a file's bytes.
function(tickwell_base64_file file out_var)
  file(READ "${file}" hex HEX)
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  string(LENGTH "${hex}" hex_length)
  set(result "")
  set(i 0)
  while(i LESS hex_length)
    math(EXPR remaining "${hex_length} - ${i}")
    if(remaining GREATER_EQUAL 6)
      set(take 6)
    else()
      set(take ${remaining})
    endif()
    string(SUBSTRING "${hex}" ${i} ${take} group)
    math(EXPR bytes "${take} / 2")
    # Pad the group to three bytes.
    while(take LESS 6)
      string(APPEND group "00")
      math(EXPR take "${take} + 2")
    endwhile()
    math(EXPR value "0x${group}")
    foreach(shift 18 12 6 0)
      math(EXPR index "(${value} >> ${shift}) & 63")
      string(SUBSTRING "${alphabet}" ${index} 1 char)
      list(APPEND chars "${char}")
    endforeach()
    # One byte gives two characters, two give three; the rest is "=".
    if(bytes EQUAL 1)
      list(REMOVE_AT chars 2 3)
      list(APPEND chars "=" "=")
    elseif(bytes EQUAL 2)
      list(REMOVE_AT chars 3)
      list(APPEND chars "=")
    endif()
    string(JOIN "" quad ${chars})
    string(APPEND result "${quad}")
    set(chars "")
    math(EXPR i "${i} + 6")
  endwhile()
  set(${out_var} "${result}" PARENT_SCOPE)
endfunction()

if(NOT EXISTS "${TICKWELL_UPDATE_PUBKEY_FILE}")
  message(FATAL_ERROR "TICKWELL_UPDATE_PUBKEY_FILE does not exist: ${TICKWELL_UPDATE_PUBKEY_FILE}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${TICKWELL_UPDATE_PUBKEY_FILE}")
tickwell_base64_file("${TICKWELL_UPDATE_PUBKEY_FILE}" tickwell_update_pubkey)
string(LENGTH "${tickwell_update_pubkey}" tickwell_update_pubkey_length)
if(NOT tickwell_update_pubkey_length EQUAL 152)
  message(FATAL_ERROR "${TICKWELL_UPDATE_PUBKEY_FILE} is not a minisign public-key file")
endif()

set(tickwell_update_settings_dir "${CMAKE_BINARY_DIR}/generated/updater")
file(CONFIGURE OUTPUT "${tickwell_update_settings_dir}/update_settings.hpp" CONTENT [=[
// Generated from the build settings TICKWELL_UPDATE_ENDPOINT and TICKWELL_UPDATE_PUBKEY_FILE.
#pragma once

#include <string_view>

namespace tickwell {

inline constexpr std::string_view update_endpoint = "@TICKWELL_UPDATE_ENDPOINT@";
// Base64 of the minisign public-key file.
inline constexpr std::string_view update_pubkey = "@tickwell_update_pubkey@";

}  // namespace tickwell
]=] @ONLY)

function(tickwell_update_settings target)
  target_include_directories(${target} PRIVATE "${tickwell_update_settings_dir}")
endfunction()
