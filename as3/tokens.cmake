# Fills a template from the token table tokens.def:
#   cmake -DTABLE=tokens.def -DTEMPLATE=<in> -DOUTPUT=<out> -P tokens.cmake
# @AS3_OPERATORS@  becomes a flex pattern matching every operator;
# @AS3_TOKENS@     becomes the grammar's %token declarations, one per token,
#                  with its number, its value member and, but for token
#                  classes and precedence names, its text as the name bison
#                  shows in messages.
file(STRINGS ${TABLE} _rows REGEX "^AS3_TOKEN\\(")
set(_row_re "^AS3_TOKEN\\(([0-9]+), ([A-Za-z_0-9]+), ([A-Z]+), \"([^\"]*)\", ([OXN]), ([a-z_]+), \"([^\"]*)\"\\)$")
set(_operators "")
set(_tokens "")
foreach(_row IN LISTS _rows)
  if(NOT _row MATCHES "${_row_re}")
    message(FATAL_ERROR "${TABLE}: a row not of the form the table gives: ${_row}")
  endif()
  set(_code ${CMAKE_MATCH_1})
  set(_symbol ${CMAKE_MATCH_2})
  set(_kind ${CMAKE_MATCH_3})
  set(_text ${CMAKE_MATCH_4})
  set(_value ${CMAKE_MATCH_6})
  if(_kind STREQUAL "OPERATOR")
    if(_operators)
      string(APPEND _operators "|")
    endif()
    string(APPEND _operators "\"${_text}\"")
  endif()
  if(_kind STREQUAL "NAME" OR _kind STREQUAL "PREC")
    string(APPEND _tokens "%token <${_value}> ${_symbol} ${_code}\n")
  else()
    string(APPEND _tokens "%token <${_value}> ${_symbol} ${_code} \"${_text}\"\n")
  endif()
endforeach()
set(AS3_OPERATORS "(${_operators})")
set(AS3_TOKENS "${_tokens}")
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
