# Writes a ninja file that runs clang's parser over every source the app, the
# server and the fuzz targets compile, with the gcc build's own flags. The
# fuzz targets build with clang, which refuses some code gcc takes; this finds
# such code in the ordinary build at about a third of the cost of compiling it.
#   cmake -DCOMMANDS=<build>/compile_commands.json -DOUT=<folder> -DCLANG=clang++-14 -P cmake/clang_check.cmake
#   ninja -C <folder>
# Tests other than the fuzz targets and their harness are built by gcc alone
# and are left out. Where sources compile in batches (HESHA_UNITY), the
# commands name the batches, and each batch is parsed as gcc compiles it. A file is parsed again only when it or a header it reads changes.
file(READ "${COMMANDS}" commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")
set(ninja "rule parse\n  command = $cmd -MD -MF $out.d -MT $out && touch $out\n  depfile = $out.d\n  deps = gcc\n  description = clang parses $in\n")
foreach(i RANGE ${last})
  string(JSON file GET "${commands}" ${i} file)
  if(file MATCHES "/tests/" AND NOT file MATCHES "/tests/(fuzz|support)/")
    continue()
  endif()
  string(JSON command GET "${commands}" ${i} command)
  # The compiler becomes clang's parser; what only the object file or the
  # sanitizers need goes.
  string(FIND "${command}" " " space)
  string(SUBSTRING "${command}" ${space} -1 command)
  # Only what clang refuses matters here: its warnings are not gcc's.
  set(command "${CLANG} -fsyntax-only -w${command}")
  string(REGEX REPLACE " -o [^ ]+" "" command "${command}")
  string(REPLACE " -c " " " command "${command}")
  string(REGEX REPLACE " -f(no-)?sanitize[^ ]*" "" command "${command}")
  string(REGEX REPLACE " -(g[0-9]?|O[0-9gs]?|Werror)( |$)" " " command "${command}")
  string(REGEX REPLACE " -(g[0-9]?|O[0-9gs]?|Werror)( |$)" " " command "${command}")
  string(REPLACE "$" "$$" command "${command}")
  string(REGEX REPLACE "[$: ]" "$\\0" escapedFile "${file}")
  # Every path in the commands is absolute: the check runs from its own folder.
  set(ninja "${ninja}build ${i}.ok: parse ${escapedFile}\n  cmd = ${command}\n")
endforeach()
file(WRITE "${OUT}/build.ninja.new" "${ninja}")
# Left alone when unchanged, so that ninja keeps what it parsed before.
file(COPY_FILE "${OUT}/build.ninja.new" "${OUT}/build.ninja" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}/build.ninja.new")
