#!/bin/bash
# The layers of src/: the platform's headers of each system (SDL, Windows,
# emscripten) and its conditions on the system stay inside src/platform/,
# and src/platform/ includes nothing from the libraries above it (only its
# own "platform/..." headers and the system's). Prints each line that breaks
# this; passes when it prints nothing.
#
#   layout_test.sh SOURCE_TREE
set -u
src="${1:?usage: layout_test.sh SOURCE_TREE}/src"
cd "$src" || exit 2
found=$(
  grep -rnE '#include *[<"](SDL|windows\.h|emscripten)|_WIN32|__EMSCRIPTEN__' --include='*.cpp' --include='*.h' . |
    grep -v '^\./platform/'
  grep -rnE '#include *"platform/(web|sdl|win32)/' --include='*.cpp' --include='*.h' . | grep -v '^\./platform/'
  grep -rnE '#include *"' --include='*.cpp' --include='*.h' platform | grep -vE '#include *"platform/'
)
if [ -n "$found" ]; then
  printf 'outside its layer:\n%s\n' "$found"
  exit 1
fi
