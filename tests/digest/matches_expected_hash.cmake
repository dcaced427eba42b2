# SPDX-License-Identifier: BSD-3-Clause
# Compares the SHA-256 of a file with the one committed for it.
#   cmake -DOUTPUT=<file> -DEXPECTED=<file holding the hash> -P this
file(STRINGS ${EXPECTED} hashes REGEX "^[0-9a-f]+$")
file(SHA256 ${OUTPUT} actual)
if(NOT actual STREQUAL hashes)
  message(FATAL_ERROR "${OUTPUT} has SHA-256 ${actual}, ${EXPECTED} expects "
    "${hashes}; after a reviewed change, scripts/bless-digests.sh rewrites it")
endif()
