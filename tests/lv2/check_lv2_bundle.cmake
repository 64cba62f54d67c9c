# cmake -DVALIDATE=<lv2_validate> -DLV2INFO=<lv2info> -DBUNDLE=<qvfx_hipass.lv2> -DWORK=<folder>
#       -DURI=<the plug-in's URI> -P check_lv2_bundle.cmake
# The bundle's description validates against the LV2 schemas, and lilv reads
# it as the filter: a high-pass with an audio input, an audio output and the
# cutoff control port from 20 to 20000 Hz, default 1000, logarithmic.
execute_process(COMMAND ${VALIDATE} ${BUNDLE}/manifest.ttl ${BUNDLE}/qvfx_hipass.ttl
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT "${out}${err}" MATCHES "Found 0 errors")
  message(FATAL_ERROR "lv2_validate refuses the description (${status}):\n${out}${err}")
endif()

# lilv scans LV2_PATH: a folder holding only a link to this bundle, then the
# system's schemas, which name the plug-in's class.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(CREATE_LINK ${BUNDLE} ${WORK}/qvfx_hipass.lv2 SYMBOLIC)
set(ENV{LV2_PATH} "${WORK}:/usr/lib/lv2")
execute_process(COMMAND ${LV2INFO} ${URI} RESULT_VARIABLE status OUTPUT_VARIABLE info ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "lv2info cannot read the bundle (${status}):\n${info}${err}")
endif()
string(REGEX REPLACE "[ \t]+" " " info "${info}")
foreach(expected
    "Class: Highpass Filter Plugin"
    "Binary: file://${WORK}/qvfx_hipass.lv2/qvfx_hipass.so"
    "Optional Features: http://lv2plug.in/ns/lv2core#hardRTCapable"
    "AudioPort\n http://lv2plug.in/ns/lv2core#InputPort\n Symbol: in"
    "OutputPort\n http://lv2plug.in/ns/lv2core#AudioPort\n Symbol: out"
    "Symbol: cutoff\n Name: Cutoff\n Minimum: 20.000000\n Maximum: 20000.000000\n Default: 1000.000000\n Properties: http://lv2plug.in/ns/ext/port-props#logarithmic")
  string(FIND "${info}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "lv2info does not show \"${expected}\":\n${info}")
  endif()
endforeach()
