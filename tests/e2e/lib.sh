# Helpers of the end-to-end scripts, sourced by them: the shared start of the application
# tests (tests/support/app-test.sh), the language the scripts set themselves, and the pixel and
# text checks.
#   source lib.sh SPARESCOPE SPARESCOPE_SERVER LEAK_SUPPRESSIONS
e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$e2e_dir/../support/app-test.sh" "$1" "$2" "$3"

# The table of texts is chosen from these; each script sets its language.
unset LC_ALL LC_MESSAGES LANGUAGE
export LANG=C.UTF-8

# A python3 with PIL (python3-pil): the interpreter of the system, also where another python3
# comes first on the PATH.
python=
for candidate in python3 /usr/bin/python3; do
  if "$candidate" -c 'import PIL' 2>/dev/null; then
    python=$candidate
    break
  fi
done
[ -n "$python" ] || { echo "FAILED: no python3 with PIL (python3-pil)"; exit 1; }
pixels() {
  "$python" "$e2e_dir/pixels.py" "$@"
}
pixels_texts() {
  "$python" "$e2e_dir/texts.py" "$@"
}
