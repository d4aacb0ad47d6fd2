# SPDX-License-Identifier: MIT
# Writes the first ```pascal block of DOC to PROGRAM and the ```text block
# that follows it, the output the page promises, to EXPECTED.

# The block that opens with fence in text: its content, and the text after it.
function(next_block text fence content_var rest_var)
  string(FIND "${text}" "${fence}\n" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "${DOC}: no ${fence} block")
  endif()
  string(LENGTH "${fence}\n" skip)
  math(EXPR start "${start} + ${skip}")
  string(SUBSTRING "${text}" ${start} -1 rest)
  string(FIND "${rest}" "```" end)
  string(SUBSTRING "${rest}" 0 ${end} content)
  string(SUBSTRING "${rest}" ${end} -1 rest)
  set(${content_var} "${content}" PARENT_SCOPE)
  set(${rest_var} "${rest}" PARENT_SCOPE)
endfunction()

file(READ ${DOC} page)
next_block("${page}" "```pascal" program rest)
next_block("${rest}" "```text" output rest)
file(WRITE ${PROGRAM} "${program}")
file(WRITE ${EXPECTED} "${output}")
