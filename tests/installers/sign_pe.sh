#!/bin/sh
# SPDX-License-Identifier: MIT
# sign_pe.sh <certificate> <key> <file>: signs a Windows program in place
# with osslsigncode, as makensis's !finalize and !uninstfinalize call it.
set -eu
osslsigncode sign -certs "$1" -key "$2" -h sha256 -n "KZM" -in "$3" -out "$3.signed" >/dev/null
mv "$3.signed" "$3"
