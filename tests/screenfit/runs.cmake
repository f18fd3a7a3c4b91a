# The screens the windows are fitted to: the headless platform with screens of its own (a
# configuration file each), and a real X server of each size, with the openbox window manager
# and without one. "@2" is twice the scale (QT_SCALE_FACTOR=2) on a screen of those pixels: a
# 1920x1080 screen at twice the scale leaves the windows 960x540 of their own pixels.
foreach(_screen 1280x800 1920x1080 1920x1080@2 3840x2160@2)
  string(REPLACE "@2" "" _pixels ${_screen})
  string(REPLACE "@2" "_scale2" _tag ${_screen})
  string(REPLACE "x" ";" _wh ${_pixels})
  list(GET _wh 0 _w)
  list(GET _wh 1 _h)
  set(_scale "")
  if(_screen MATCHES "@2$")
    set(_scale "QT_SCALE_FACTOR=2;")
  endif()
  set(_config ${CMAKE_CURRENT_BINARY_DIR}/screen-${_pixels}.json)
  file(WRITE ${_config} "{ \"screens\": [ { \"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": ${_w}, \"height\": ${_h}, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1 } ] }\n")
  add_test(NAME ${_name}_offscreen_${_tag} COMMAND ${_name})
  set_tests_properties(${_name}_offscreen_${_tag} PROPERTIES
    ENVIRONMENT "${_scale}QT_QPA_PLATFORM=offscreen:configfile=${_config};MNEMORA_SOURCE_DIR=${PROJECT_SOURCE_DIR};MNEMORA_INSTALLER=$<TARGET_FILE:Quenby>"
    TIMEOUT 600)
  if(MNEMORA_XVFB_RUN)
    foreach(_wm openbox nowm)
      add_test(NAME ${_name}_x11_${_wm}_${_tag}
        COMMAND ${PROJECT_SOURCE_DIR}/tests/screenfit/on_x.sh ${_pixels} ${_wm} $<TARGET_FILE:${_name}>)
      set_tests_properties(${_name}_x11_${_wm}_${_tag} PROPERTIES
        ENVIRONMENT "${_scale}QT_QPA_PLATFORM=xcb;MNEMORA_SOURCE_DIR=${PROJECT_SOURCE_DIR};MNEMORA_INSTALLER=$<TARGET_FILE:Quenby>"
        TIMEOUT 600 RESOURCE_LOCK virtual_x_server)
    endforeach()
  endif()
endforeach()
