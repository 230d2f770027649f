#!/usr/bin/env bash
# Runs a copy of the application with the upload test bundle under a virtual X display and plays
# the user: picks a file in the real open panel, then names the copy in the real save panel, by
# typing into the panels' name field. The script uploads the file, fetches every piece and exports
# the joined text; the copy must equal the original byte for byte, and the text must begin and end
# as the system's base64 tool writes it.
set -euo pipefail
app=$1 source=$2 build=$3

source "$(dirname "$0")/common.sh"

e2e_begin upload
e2e_install_app upload-bundle.js
mkdir -p "$work/files"

# Over one piece of text (10,000,000 characters) and not a multiple of three, so the text is
# fetched in two calls and ends in padding.
input=$work/files/input.bin
copy=$work/files/copy.bin
head -c 8000000 /dev/urandom > "$input"

e2e_start_display

# Plays the user in the panel titled $1: waits for it, types the path $2 over the name field and
# presses Return until the panel is gone (a completion list that is open takes the first Return).
answer_panel() {
  local title=$1 path=$2 window
  window=$(find_window "^$title\$" 100)
  [ -n "$window" ] || fail "No panel titled '$title' appeared."
  xdotool windowfocus --sync "$window"
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 5 "$path"
  for _ in 1 2 3; do
    xdotool key Return
    for _ in $(seq 20); do
      xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | grep -qx "$window" || return 0
      sleep 0.1
    done
  done
  fail "The panel titled '$title' did not close."
}

# The panels open in the working folder.
(cd "$work/files" && exec "$work/fernwick") >"$work/log" 2>&1 &
app_pid=$!
e2e_track "$app_pid"

wait_for_line '^E2E-UPLOAD-OPENING' 300 || fail "The script did not start the upload."
answer_panel Open "$input"
wait_for_line '^E2E-EXPORT-OPENING\|E2E-FAILED' 300 || fail "The upload did not finish."
grep -q '^E2E-FAILED' "$work/log" && fail "The script failed."
answer_panel "Select Location" "$copy"
wait_for_line '^E2E-EXPORTED\|E2E-FAILED' 300 || fail "The export did not finish."
grep -q '^E2E-FAILED' "$work/log" && fail "The script failed."

# What the script received, against the file and the system's base64 tool.
uploaded=$(sed -n 's/^E2E-UPLOADED //p' "$work/log" | head -1)
expected_text=$(base64 -w0 "$input")
check=$(UPLOADED=$uploaded LENGTH=${#expected_text} HEAD=${expected_text:0:76} TAIL=${expected_text: -76} node -e '
  const u = JSON.parse(process.env.UPLOADED), length = Number(process.env.LENGTH), problems = [];
  if (u.fileName !== "input.bin" || u.fileExtension !== "bin") problems.push("name " + u.fileName + " / " + u.fileExtension);
  if (u.fileSize !== String(length)) problems.push("fileSize " + u.fileSize + ", expected " + length);
  if (u.length !== length) problems.push("joined length " + u.length + ", expected " + length);
  if (JSON.stringify(u.pieces) !== JSON.stringify([10000000, length - 10000000])) problems.push("pieces " + JSON.stringify(u.pieces));
  if (u.head !== process.env.HEAD) problems.push("text begins " + u.head);
  if (u.tail !== process.env.TAIL) problems.push("text ends " + u.tail);
  console.log(problems.join("; "));
')
[ -z "$check" ] || fail "The upload arrived wrong: $check"
exported=$(sed -n 's/^E2E-EXPORTED //p' "$work/log" | head -1)
[ "$exported" = "\"$copy\"" ] || fail "Export resolved with $exported, expected \"$copy\"."
cmp "$input" "$copy" || fail "The exported copy differs from the uploaded file."
echo "Uploaded 8,000,000 bytes in two pieces and exported them unchanged: $uploaded"
