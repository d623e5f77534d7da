# One place for the language level, warnings and Qt defines of every target.
add_library(mivora_common INTERFACE)
target_compile_features(mivora_common INTERFACE cxx_std_20)
target_compile_options(mivora_common INTERFACE
  -Wall -Wextra -Wpedantic -Wold-style-cast -Wnon-virtual-dtor -Wshadow
  # g++ 12 warns on designated initializers that leave members to their default initializers.
  -Wno-missing-field-initializers
  $<$<BOOL:${MIVORA_WERROR}>:-Werror>)
target_compile_definitions(mivora_common INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CONTEXTLESS_CONNECT
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)

# Address and undefined-behaviour checks, for the test command's second pass.
if(MIVORA_SANITIZE)
  target_compile_options(mivora_common INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  target_link_options(mivora_common INTERFACE -fsanitize=address,undefined)
endif()
