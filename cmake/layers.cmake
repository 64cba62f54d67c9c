# The layers see only what they build on. A layer's include folder (under
# build/layers/) holds a link to its own source folder and nothing else;
# a target sees a layer's headers only by linking it, so an include against
# the direction of the layers does not compile:
#   dsp <- engine <- shared <- vst3 (with vst3/abi), clap (with clap/abi), lv2, au (with au/abi)
#   vst3/abi, clap/abi, au/abi <- host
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
add_library(qv_clap_abi INTERFACE)
qv_layer_folder(qv_clap_abi INTERFACE clap/abi)
add_library(qv_au_abi INTERFACE)
qv_layer_folder(qv_au_abi INTERFACE au/abi)

# Debian's LV2 headers (lv2-dev), seen through a folder that holds only their
# lv2/ folder, so that a cross compiler finds them without the build
# machine's other headers. Without them there is no LV2 bundle.
set(QV_LV2_HEADERS /usr/include/lv2 CACHE PATH "The LV2 headers (Debian's lv2-dev)")
if(EXISTS ${QV_LV2_HEADERS}/core/lv2.h AND NOT APPLE)
  set(headers ${PROJECT_BINARY_DIR}/layers/lv2-headers)
  if(NOT EXISTS ${headers}/lv2)
    file(MAKE_DIRECTORY ${headers})
    file(CREATE_LINK ${QV_LV2_HEADERS} ${headers}/lv2 SYMBOLIC)
  endif()
  add_library(qv_lv2_headers INTERFACE)
  target_include_directories(qv_lv2_headers SYSTEM INTERFACE ${headers})
endif()
