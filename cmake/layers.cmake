# The layers see only what they build on. A layer's include folder (under
# build/layers/) holds a link to its own source folder and nothing else;
# a target sees a layer's headers only by linking it, so an include against
# the direction of the layers does not compile:
#   dsp <- engine <- shared <- vst3 (with vst3/abi);  vst3/abi <- host
# Tests, tools, benchmarks and fuzzers sit outside the layers and see the
# whole repository.
function(qv_layer_folder target visibility folder)
  set(root ${PROJECT_BINARY_DIR}/layers/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${root}/${folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} ${visibility} ${root})
endfunction()

add_library(qv_dsp INTERFACE)
qv_layer_folder(qv_dsp INTERFACE dsp)
add_library(qv_vst3_abi INTERFACE)
qv_layer_folder(qv_vst3_abi INTERFACE vst3/abi)
