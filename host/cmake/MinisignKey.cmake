# Reading a minisign public key at configure time, so the build can tell
# which key it is asked to trust whatever its file's comment or line ends.

# velora_base64_bytes(<text> <out>): the bytes of base64 `text` as a list of
# decimal values. Characters outside the alphabet are skipped and decoding
# stops at the first '=': the updater reads such keys more strictly, and a key
# it refuses is trusted by nothing.
function(velora_base64_bytes text out)
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  set(bytes "")
  set(bits 0)
  set(pending 0)  # bits read but not yet given out as a byte
  string(LENGTH "${text}" length)
  if(length GREATER 0)
    math(EXPR last "${length} - 1")
    foreach(i RANGE ${last})
      string(SUBSTRING "${text}" ${i} 1 c)
      if(c STREQUAL "=")
        break()
      endif()
      string(FIND "${alphabet}" "${c}" value)
      if(value EQUAL -1)
        continue()
      endif()
      # 6 bits come in per character and a byte goes out at 8: twelve bits
      # of history are all that is ever needed.
      math(EXPR bits "((${bits} << 6) | ${value}) & 4095")
      math(EXPR pending "${pending} + 6")
      if(pending GREATER_EQUAL 8)
        math(EXPR pending "${pending} - 8")
        math(EXPR byte "(${bits} >> ${pending}) & 255")
        list(APPEND bytes ${byte})
      endif()
    endforeach()
  endif()
  set(${out} "${bytes}" PARENT_SCOPE)
endfunction()

# velora_minisign_key_ids(<file base64> <out>): the key id and key bytes
# (hexadecimal) of every line of the public-key file that holds an Ed25519
# key ("Ed", 8 bytes of key id, 32 of key); empty when none does. The
# comment line and the line ends play no part.
function(velora_minisign_key_ids file_base64 out)
  velora_base64_bytes("${file_base64}" file_bytes)
  # Only the alphabet and the line feeds matter to the key line; keeping
  # nothing else also keeps list separators out of the text.
  set(text "")
  foreach(byte IN LISTS file_bytes)
    if(byte EQUAL 10)
      string(APPEND text ";")
    elseif(byte GREATER 0 AND byte LESS 128)
      string(ASCII ${byte} c)
      if(c MATCHES "^[A-Za-z0-9+/=]$")
        string(APPEND text "${c}")
      endif()
    endif()
  endforeach()
  set(keys "")
  foreach(line IN LISTS text)
    velora_base64_bytes("${line}" raw)
    list(LENGTH raw n)
    if(n EQUAL 42)
      list(GET raw 0 a)
      list(GET raw 1 b)
      if(a EQUAL 69 AND b EQUAL 100)  # "Ed"
        list(SUBLIST raw 2 40 id_and_key)
        set(hex "")
        foreach(byte IN LISTS id_and_key)
          math(EXPR byte_hex "${byte}" OUTPUT_FORMAT HEXADECIMAL)
          string(SUBSTRING "${byte_hex}" 2 -1 digits)
          string(LENGTH "${digits}" width)
          if(width EQUAL 1)
            set(digits "0${digits}")
          endif()
          string(APPEND hex "${digits}")
        endforeach()
        list(APPEND keys "${hex}")
      endif()
    endif()
  endforeach()
  set(${out} "${keys}" PARENT_SCOPE)
endfunction()
