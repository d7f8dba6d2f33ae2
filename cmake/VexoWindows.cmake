# The Windows build (cmake/mingw-w64.cmake, tools/windows): every program and
# DLL goes into bin/, which also gets what they load at run time, so that the
# folder runs as it is: the compiler's runtime, the stack's DLLs, Qt's plugins
# (platforms, styles, image formats, TLS), Qt's Chinese message texts and
# Tesseract's language data (the OCR engine reads tessdata/ beside the program).
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(VEXO_WIN_BIN ${CMAKE_BINARY_DIR}/bin)

function(vexo_windows_runtime)
  set(dlls "")
  foreach(name libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll libgomp-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
                    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
      message(FATAL_ERROR "The compiler's ${name} is missing")
    endif()
    list(APPEND dlls ${found})
  endforeach()
  file(GLOB stack_dlls ${VEXO_WIN_PREFIX}/bin/*.dll)
  file(COPY ${dlls} ${stack_dlls} DESTINATION ${VEXO_WIN_BIN})
  foreach(kind platforms styles imageformats tls)
    if(EXISTS ${VEXO_WIN_PREFIX}/plugins/${kind})
      file(COPY ${VEXO_WIN_PREFIX}/plugins/${kind} DESTINATION ${VEXO_WIN_BIN})
    endif()
  endforeach()
  foreach(plugin platforms/qwindows.dll platforms/qoffscreen.dll styles/qwindowsvistastyle.dll)
    if(NOT EXISTS ${VEXO_WIN_BIN}/${plugin})
      message(FATAL_ERROR "Qt's plugin ${plugin} is missing from ${VEXO_WIN_PREFIX}")
    endif()
  endforeach()
  # Data files, the same on every system: Debian's packages of them.
  set(qm /usr/share/qt6/translations/qtbase_zh_CN.qm)
  if(EXISTS ${qm})
    file(COPY ${qm} DESTINATION ${VEXO_WIN_BIN}/translations)
  endif()
  foreach(lang chi_sim eng)
    set(data /usr/share/tesseract-ocr/5/tessdata/${lang}.traineddata)
    if(NOT EXISTS ${data})
      message(FATAL_ERROR "Tesseract's ${lang} data is missing (${data}; tools/setup installs it)")
    endif()
    file(COPY ${data} DESTINATION ${VEXO_WIN_BIN}/tessdata)
  endforeach()
endfunction()
