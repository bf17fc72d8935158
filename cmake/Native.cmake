# The native build of the pure logic (see CMakePresets.json, preset native): the decisions of
# DESIGN.md's first principle with the machine's clang, under AddressSanitizer and UBSan, their unit
# tests run by ctest, and one libFuzzer target per entry point that takes outside text. None of these
# sources may include <windows.h>; building them here is what proves it. tools/native.sh drives it.

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "The native build needs clang, for libFuzzer: cmake --preset native")
endif()

set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

# Everything is instrumented, GoogleTest too; undefined behaviour ends the program, not a warning.
add_compile_options(-Wall -Wextra
  -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)

# Splitting and quoting, line-end conversion, the output's bound, the source places of output lines,
# where a go command acts and goCommand's command line, gocode's answer and command line, the
# call-tip scan, the word prefix, the caret-line size and the list text.
set(kelto_pure_sources
  src/text/Text.cpp
  src/text/FolderPaths.cpp
  src/text/LineDiff.cpp
  src/output/LineEnds.cpp
  src/output/OutputBound.cpp
  src/output/SourceLocation.cpp
  src/output/PlaceList.cpp
  src/gocmd/CommandTarget.cpp
  src/gocmd/CommandModel.cpp
  src/gocmd/TestAtCaret.cpp
  src/gocmd/RunStatus.cpp
  src/completion/GocodeAnswer.cpp
  src/completion/CompletionScan.cpp
  src/completion/EngineChoice.cpp
  src/framing/Framing.cpp
  src/debug/DapMessages.cpp
  src/debug/HoverExpression.cpp
  src/debug/DebugView.cpp
  src/lsp/JsonRpc.cpp
  src/lsp/Positions.cpp
  src/lsp/Answers.cpp
  src/lsp/Workspace.cpp
  src/lsp/Documents.cpp
  src/lsp/Locations.cpp
  src/lsp/PublishedDiagnostics.cpp
  src/lsp/ServerWatch.cpp
  src/diagnostics/Diagnostics.cpp
  src/diagnostics/LineEndNotes.cpp
  src/hover/HoverText.cpp
  src/highlight/NameOccurrences.cpp
  src/definition/DefinitionAnswer.cpp
  src/coverage/CoverageProfile.cpp
  src/plugin/PluginSettings.cpp
  src/docsync/ServerCopy.cpp
  src/edits/WorkspaceEdit.cpp
  src/codeedit/CodeEditAnswers.cpp
  src/symbols/SymbolFilter.cpp
  src/symbols/SymbolAnswers.cpp
  src/navigation/NavigationAnswers.cpp)
list(TRANSFORM kelto_pure_sources PREPEND ${CMAKE_SOURCE_DIR}/)

# The same sources twice: plain for the unit tests, with libFuzzer's coverage for the fuzz targets.
add_library(kelto_pure STATIC ${kelto_pure_sources})
add_library(kelto_pure_fuzz STATIC ${kelto_pure_sources})
target_compile_options(kelto_pure_fuzz PRIVATE -fsanitize=fuzzer-no-link)
foreach(library kelto_pure kelto_pure_fuzz)
  target_include_directories(${library} PUBLIC ${CMAKE_SOURCE_DIR}/src)
endforeach()

enable_testing()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

set(kelto_sanitizer_environment
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

# kelto_native_test(name src...): pure unit tests under the sanitizers.
function(kelto_native_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE kelto_pure GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES LABELS native TIMEOUT 300
    ENVIRONMENT "${kelto_sanitizer_environment}")
endfunction()

kelto_native_test(native_completion
  tests/unit/completion/GocodeAnswerTest.cpp
  tests/unit/completion/CompletionScanTest.cpp
  tests/unit/completion/EngineChoiceTest.cpp)
kelto_native_test(native_output tests/unit/output/LineEndsTest.cpp tests/unit/output/OutputBoundTest.cpp
  tests/unit/output/SourceLocationTest.cpp)
kelto_native_test(native_settings tests/unit/plugin/SettingsTest.cpp)
kelto_native_test(native_lsp
  tests/unit/framing/FramingTest.cpp
  tests/unit/debug/DapMessagesTest.cpp
  tests/unit/debug/HoverExpressionTest.cpp
  tests/unit/lsp/PositionsTest.cpp
  tests/unit/lsp/AnswersTest.cpp
  tests/unit/lsp/LocationsTest.cpp
  tests/unit/lsp/ServerWatchTest.cpp)
kelto_native_test(native_lsp_features
  tests/unit/diagnostics/DiagnosticsTest.cpp
  tests/unit/diagnostics/LineEndNotesTest.cpp
  tests/unit/hover/HoverTextTest.cpp
  tests/unit/highlight/NameOccurrencesTest.cpp
  tests/unit/definition/DefinitionAnswerTest.cpp)
kelto_native_test(native_debug_view tests/unit/debug/DebugViewTest.cpp)
kelto_native_test(native_coverage tests/unit/coverage/CoverageProfileTest.cpp)
kelto_native_test(native_docsync tests/unit/docsync/ServerCopyTest.cpp)
kelto_native_test(native_symbols tests/unit/symbols/SymbolFilterTest.cpp tests/unit/symbols/SymbolAnswersTest.cpp)
kelto_native_test(native_edits tests/unit/edits/WorkspaceEditTest.cpp tests/unit/codeedit/CodeEditAnswersTest.cpp)
kelto_native_test(native_navigation tests/unit/navigation/NavigationAnswersTest.cpp)
kelto_native_test(native_text_gocmd tests/unit/text/SplitQuoteTest.cpp tests/unit/text/LineDiffTest.cpp tests/unit/gocmd/goCommandBindTest.cpp
  tests/unit/gocmd/CommandTargetTest.cpp tests/unit/gocmd/TestAtCaretTest.cpp tests/unit/gocmd/RunStatusTest.cpp)

# kelto_fuzz_target(name source): fuzz_<name>, with its seeds in fuzz/corpus/<name>/ and the inputs
# that once broke it in fuzz/regressions/<name>/. ctest runs every one of those inputs once.
function(kelto_fuzz_target name source)
  add_executable(fuzz_${name} ${CMAKE_SOURCE_DIR}/fuzz/${source})
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(fuzz_${name} PRIVATE kelto_pure_fuzz)
  file(GLOB inputs CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name}/* ${CMAKE_SOURCE_DIR}/fuzz/regressions/${name}/*)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz-artifacts/${name})
  # Given files, not folders, libFuzzer runs each once and mutates nothing, so it writes nothing.
  add_test(NAME fuzz_${name}_inputs COMMAND fuzz_${name} -timeout=10
    -artifact_prefix=${CMAKE_BINARY_DIR}/fuzz-artifacts/${name}/ ${inputs})
  set_tests_properties(fuzz_${name}_inputs PROPERTIES LABELS fuzz TIMEOUT 120
    ENVIRONMENT "${kelto_sanitizer_environment}")
  set_property(GLOBAL APPEND PROPERTY kelto_fuzz_targets ${name})
endfunction()

kelto_fuzz_target(gocode_answer GocodeAnswerFuzz.cpp)
kelto_fuzz_target(call_tip CallTipFuzz.cpp)
kelto_fuzz_target(word_prefix WordPrefixFuzz.cpp)
kelto_fuzz_target(line_ends LineEndsFuzz.cpp)
kelto_fuzz_target(line_diff LineDiffFuzz.cpp)
kelto_fuzz_target(go_command GoCommandFuzz.cpp)
kelto_fuzz_target(source_location SourceLocationFuzz.cpp)
kelto_fuzz_target(command_target CommandTargetFuzz.cpp)
kelto_fuzz_target(lsp_stream LspStreamFuzz.cpp)
kelto_fuzz_target(symbol_filter SymbolFilterFuzz.cpp)
kelto_fuzz_target(lsp_features LspFeaturesFuzz.cpp)
kelto_fuzz_target(test_at_caret TestAtCaretFuzz.cpp)
kelto_fuzz_target(coverage_profile CoverageProfileFuzz.cpp)
kelto_fuzz_target(settings_file SettingsFileFuzz.cpp)
kelto_fuzz_target(server_copy ServerCopyFuzz.cpp)
kelto_fuzz_target(workspace_edit WorkspaceEditFuzz.cpp)
kelto_fuzz_target(dap_message DapMessageFuzz.cpp)

# The list tools/native.sh walks, so a new target needs no second edit there.
get_property(kelto_fuzz_list GLOBAL PROPERTY kelto_fuzz_targets)
file(WRITE ${CMAKE_BINARY_DIR}/fuzz-targets.txt "")
foreach(name ${kelto_fuzz_list})
  file(APPEND ${CMAKE_BINARY_DIR}/fuzz-targets.txt "${name}\n")
endforeach()
