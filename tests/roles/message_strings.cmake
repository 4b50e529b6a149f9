# SPDX-License-Identifier: MIT
# The string table that the message tests load: texts in their stored form
# (each byte of the UTF-8 form stored as the UTF-16 unit that code page 1252
# gives it), written as a resource script for windres or rc, and a header
# that gives the tests the same texts as UTF-8 bytes and, for some, the text
# a load gives, written out unit by unit. The stored units are taken from
# the table below, not from the platform's converter that the library uses,
# so a wrong mapping shows; the written-out texts take no decoder at all.
#
#   generate_message_strings(<rc file> <header file>)

# Windows-1252 for the bytes 0x80-0x9F (the WHATWG table): the five bytes
# that 1252 leaves unassigned, 0x81, 0x8D, 0x8F, 0x90 and 0x9D, are the units
# of the same value. Every other byte is the unit of the same value.
set(_cp1252_from_80
    20AC 0081 201A 0192 201E 2026 2020 2021 02C6 2030 0160 2039 0152 008D 017D 008F
    0090 2018 2019 201C 201D 2022 2013 2014 02DC 2122 0161 203A 0153 009D 017E 0178)

# Two hex digits of `value` (0-255), upper case.
function(_hex2 value out)
    math(EXPR hex "${value}" OUTPUT_FORMAT HEXADECIMAL)
    string(SUBSTRING "${hex}" 2 -1 hex)
    string(TOUPPER "${hex}" hex)
    string(LENGTH "${hex}" length)
    if(length EQUAL 1)
        set(hex "0${hex}")
    endif()
    set(${out} "${hex}" PARENT_SCOPE)
endfunction()

# The stored unit of the byte `hex` (two hex digits), as four hex digits.
function(_stored_unit hex out)
    math(EXPR byte "0x${hex}")
    if(byte GREATER_EQUAL 128 AND byte LESS 160)
        math(EXPR index "${byte} - 128")
        list(GET _cp1252_from_80 ${index} unit)
    else()
        set(unit "00${hex}")
    endif()
    set(${out} "${unit}" PARENT_SCOPE)
endfunction()

# The bytes of an ASCII text, as a list of two-digit hex values.
function(_text_bytes text out)
    string(HEX "${text}" hex)
    string(TOUPPER "${hex}" hex)
    string(REGEX MATCHALL ".." bytes "${hex}")
    set(${out} "${bytes}" PARENT_SCOPE)
endfunction()

# The units of ASCII bytes: each byte's own value.
function(_ascii_units bytes out)
    set(units)
    foreach(byte IN LISTS bytes)
        list(APPEND units 00${byte})
    endforeach()
    set(${out} "${units}" PARENT_SCOPE)
endfunction()

# `count` bytes of ASCII letters, a to z over and over, so that a text cut
# or shifted anywhere shows it.
function(_letter_bytes count out)
    set(alphabet 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F 70 71 72 73 74 75 76 77 78 79 7A)
    set(bytes)
    math(EXPR rounds "${count} / 26")
    foreach(round RANGE ${rounds})
        list(APPEND bytes ${alphabet})
    endforeach()
    list(SUBLIST bytes 0 ${count} bytes)
    set(${out} "${bytes}" PARENT_SCOPE)
endfunction()

# A stored string holding the byte `value` (128-255) in its UTF-8 form: the
# smallest character whose UTF-8 form holds it, or, for the bytes that UTF-8
# never uses (C0, C1, F5-FF), the byte alone between "a" and "z".
function(_bytes_holding value out)
    _hex2(${value} hex)
    if(value LESS 192)
        set(bytes C2 ${hex})
    elseif(value LESS 194)
        set(bytes 61 ${hex} 7A)
    elseif(value LESS 224)
        set(bytes ${hex} 80)
    elseif(value EQUAL 224)
        set(bytes E0 A0 80)
    elseif(value LESS 240)
        set(bytes ${hex} 80 80)
    elseif(value EQUAL 240)
        set(bytes F0 90 80 80)
    elseif(value LESS 245)
        set(bytes ${hex} 80 80 80)
    else()
        set(bytes 61 ${hex} 7A)
    endif()
    set(${out} "${bytes}" PARENT_SCOPE)
endfunction()

# Appends one string to the resource script (its stored units, the list
# named `units`) and to the header's table: its UTF-8 bytes, the list named
# `bytes` (NONE for a string whose stored form no UTF-8 text has), and the
# units a load gives, the list named `loads` (NONE where the tests decode the
# bytes instead).
macro(_add_string name id units bytes loads)
    string(APPEND _rc "    ${id} L\"")
    set(_count 0)
    foreach(_unit IN LISTS ${units})
        if(_count EQUAL 48)
            string(APPEND _rc "\"\n        L\"")
            set(_count 0)
        endif()
        string(APPEND _rc "\\x${_unit}")
        math(EXPR _count "${_count} + 1")
    endforeach()
    string(APPEND _rc "\"\n")
    if(NOT "${bytes}" STREQUAL "NONE" OR NOT "${loads}" STREQUAL "NONE")
        string(APPEND _header "    {\"${name}\", ${id},\n     ")
        if("${bytes}" STREQUAL "NONE")
            string(APPEND _header "nullptr")
        else()
            string(APPEND _header "\"")
            set(_count 0)
            foreach(_byte IN LISTS ${bytes})
                if(_count EQUAL 32)
                    string(APPEND _header "\"\n     \"")
                    set(_count 0)
                endif()
                # A closed literal after each escape: a hex escape takes
                # every hex digit that follows it.
                string(APPEND _header "\\x${_byte}\" \"")
                math(EXPR _count "${_count} + 1")
            endforeach()
            string(APPEND _header "\"")
        endif()
        string(APPEND _header ",\n     ")
        if("${loads}" STREQUAL "NONE")
            string(APPEND _header "nullptr")
        else()
            string(APPEND _header "L\"")
            set(_count 0)
            foreach(_unit IN LISTS ${loads})
                if(_count EQUAL 16)
                    string(APPEND _header "\"\n     L\"")
                    set(_count 0)
                endif()
                string(APPEND _header "\\x${_unit}\" L\"")
                math(EXPR _count "${_count} + 1")
            endforeach()
            string(APPEND _header "\"")
        endif()
        string(APPEND _header "},\n")
    endif()
endmacro()

# _add_utf8_string(<name> <id> <byte>... [LOADS <unit>...]): LOADS, even
# with no unit, writes out what a load gives.
macro(_add_utf8_string name id)
    cmake_parse_arguments(_string "" "" "LOADS" ${ARGN})
    set(_bytes ${_string_UNPARSED_ARGUMENTS})
    set(_units)
    foreach(_byte IN LISTS _bytes)
        _stored_unit(${_byte} _unit)
        list(APPEND _units ${_unit})
    endforeach()
    if(DEFINED _string_LOADS OR "LOADS" IN_LIST _string_KEYWORDS_MISSING_VALUES)
        set(_loads ${_string_LOADS})
        _add_string("${name}" ${id} _units _bytes _loads)
    else()
        _add_string("${name}" ${id} _units _bytes NONE)
    endif()
endmacro()

# _add_text_string(<name> <id> <text> [LOADS <unit>...])
macro(_add_text_string name id text)
    _text_bytes("${text}" _text)
    _add_utf8_string("${name}" ${id} ${_text} ${ARGN})
endmacro()

function(generate_message_strings rc_file header_file)
    set(_rc "")
    set(_header "")

    _add_utf8_string("e with acute accent" 1 C3 A9 LOADS 00E9)
    _add_utf8_string("euro sign" 2 E2 82 AC LOADS 20AC)
    _text_bytes("Plain ASCII letters" _plain)
    _ascii_units("${_plain}" _plain)
    _add_text_string("plain ASCII letters" 3 "Plain ASCII letters" LOADS ${_plain})
    _add_utf8_string("empty" 4 LOADS)
    # A lone byte that no UTF-8 text holds, an overlong form, a sequence cut
    # short and an encoded surrogate.
    _add_utf8_string("not UTF-8" 5 61 FF 62 C0 AF 63 E2 82 64 ED A0 80 65)
    set(_lines 4C 69 6E 65 0D 0A 09 6C 69 6E 65 2E 0D 0A)
    _ascii_units("${_lines}" _loaded)
    _add_utf8_string("line breaks, a tab and a full stop" 6 ${_lines} LOADS ${_loaded})
    # A load keeps the first 4159 units of the stored form.
    _letter_bytes(4159 _long)
    _ascii_units("${_long}" _loaded)
    _add_utf8_string("4159 units, the work buffer's whole room" 7 ${_long} LOADS ${_loaded})
    _letter_bytes(4160 _long)
    _add_utf8_string("4160 units, one past the work buffer" 8 ${_long} LOADS ${_loaded})
    # The cut falls between the two bytes of an e with acute accent, and the
    # lead byte left alone decodes to the replacement character.
    _letter_bytes(4158 _long)
    _ascii_units("${_long}" _loaded)
    _add_utf8_string("5000 units, cut inside a character" 9 ${_long} C3 A9 ${_long}
        LOADS ${_loaded} FFFD)
    # Texts whose last unit begins a UTF-8 sequence that never ends: a short
    # one, and one that the work buffer cuts after the first byte of a euro
    # sign.
    _add_utf8_string("a lone lead byte at the end" 10 61 62 E2)
    _letter_bytes(4158 _long)
    _add_utf8_string("4158 units and a euro sign, cut after its first byte" 11 ${_long} E2 82 AC)
    # Three strings in a row for the offsets; 19 stays free in their block.
    _add_text_string("first" 16 "first")
    _add_text_string("second" 17 "second")
    _add_text_string("third" 18 "third")
    foreach(value RANGE 128 255)
        _bytes_holding(${value} _held)
        _hex2(${value} _hex)
        math(EXPR _id "256 + ${value}")
        _add_utf8_string("byte ${_hex}" ${_id} ${_held})
    endforeach()

    # The largest number a string table has, in a block of its own.
    _add_utf8_string("the largest number" 65535 6C 61 73 74 20 E2 82 AC
        LOADS 006C 0061 0073 0074 0020 20AC)

    # Stored forms that no UTF-8 text gives: a unit that code page 1252 has
    # no byte for, and a NUL unit inside a string.
    # The first loads as the default character, the second ends at its NUL.
    set(_units 0061 4E00 0062)
    set(_loads 0061 003F 0062)
    _add_string("outside code page 1252" 20 _units NONE _loads)
    set(_units 0061 0000 0062)
    set(_loads 0061)
    _add_string("NUL inside" 21 _units NONE _loads)

    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/message_strings.rc.in ${rc_file} @ONLY)
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/message_strings.h.in ${header_file} @ONLY)
endfunction()
