# Joins INPUTS (files separated by |) into OUTPUT, each preceded by a comment naming it.
string(REPLACE "|" ";" INPUTS "${INPUTS}")
file(WRITE ${OUTPUT} "")
foreach(input IN LISTS INPUTS)
  get_filename_component(name ${input} NAME)
  file(READ ${input} content)
  file(APPEND ${OUTPUT} "// ---- ${name}\n${content}\n")
endforeach()
