# Writes the applications entry at install time, naming the installed program by its path.

# `path` as one argument of a desktop entry's Exec key, written as the key file's string:
# plain when it holds only safe characters, else quoted with the quoting rules' escapes,
# and the key file's own escape for the backslash on top.
function(tarvel_exec_argument path out)
  if(path MATCHES "^[A-Za-z0-9/._+-]+$")
    set(${out} "${path}" PARENT_SCOPE)
    return()
  endif()
  set(quoted "${path}")
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  string(REPLACE "\"" "\\\"" quoted "${quoted}")
  string(REPLACE "`" "\\`" quoted "${quoted}")
  string(REPLACE "$" "\\$" quoted "${quoted}")
  string(REPLACE "%" "%%" quoted "${quoted}")
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  set(${out} "\"${quoted}\"" PARENT_SCOPE)
endfunction()

function(tarvel_write_desktop_entry template entry program)
  tarvel_exec_argument("${program}" TARVEL_EXEC)
  string(REPLACE "\\" "\\\\" TARVEL_TRY_EXEC "${program}")
  configure_file("${template}" "${entry}" @ONLY)
endfunction()
