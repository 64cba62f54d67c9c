# cmake -DLV2APPLY=<lv2apply> -DRENDER=<qvfx-render> -DVST3=<qvfx_hipass.vst3> -DBUNDLE=<qvfx_hipass.lv2> -DWORK=<folder>
#       -DURI=<the plug-in's URI> -P check_lv2apply.cmake
# Debian's lv2apply, a host of its own, filters the demo signal through the
# LV2 bundle into the same samples as qvfx-render through the VST 3 one, at
# several cutoffs (the ends of the range and beyond it included).
# A WAV file's samples: what follows its "data" tag. (libsndfile stamps a
# float file's PEAK chunk with the time of day.)
function(samples_of file out)
  file(READ ${file} hex HEX)
  string(FIND "${hex}" "64617461" at)
  string(SUBSTRING "${hex}" ${at} -1 hex)
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(CREATE_LINK ${BUNDLE} ${WORK}/qvfx_hipass.lv2 SYMBOLIC)
set(ENV{LV2_PATH} "${WORK}")
set(input ${WORK}/demo.wav)
execute_process(COMMAND ${RENDER} --bundle ${VST3} --cutoff 20 --demo ${input} RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "qvfx-render cannot make the demo signal: ${err}")
endif()
foreach(cutoff 20 250 1000 19000 20000 5 40000)
  execute_process(COMMAND ${LV2APPLY} -i ${input} -o ${WORK}/lv2-${cutoff}.wav -c cutoff ${cutoff} ${URI}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "lv2apply fails at ${cutoff} Hz (${status}): ${out}${err}")
  endif()
  # qvfx-render takes the cutoff only within the range; the plug-in clamps the port.
  set(renderCutoff ${cutoff})
  if(cutoff LESS 20)
    set(renderCutoff 20)
  elseif(cutoff GREATER 20000)
    set(renderCutoff 20000)
  endif()
  execute_process(COMMAND ${RENDER} --bundle ${VST3} --cutoff ${renderCutoff} ${input} ${WORK}/vst3-${cutoff}.wav
                  RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "qvfx-render fails at ${cutoff} Hz: ${err}")
  endif()
  samples_of(${WORK}/lv2-${cutoff}.wav lv2)
  samples_of(${WORK}/vst3-${cutoff}.wav vst3)
  if(lv2 STREQUAL "" OR NOT lv2 STREQUAL vst3)
    message(FATAL_ERROR "at ${cutoff} Hz lv2apply and qvfx-render write different samples (${WORK})")
  endif()
endforeach()
