#!/usr/bin/env bash
# Runs build/tollery in a real terminal (a detached tmux session of 80 x 25),
# looks at its screen, quits it with keys and with signals, and checks that
# the terminal settings and the normal screen come back every time.
# $1: path of the tollery binary; $2: source directory.
set -u
bin=$(readlink -f "$1")
if ! command -v tmux >/dev/null 2>&1; then
  echo "tmux is not installed: skipping the real-terminal check"
  exit 0
fi
work=$(mktemp -d)
sock="tlcheck$$"
tm() { tmux -L "$sock" -f /dev/null "$@"; }
cleanup() { tm kill-server >/dev/null 2>&1; rm -rf "$work"; }
trap cleanup EXIT
# A session that lives for the whole check keeps the tmux server up while the
# program's sessions come and go (a server with no session exits, and a new
# session started at that moment finds it gone).
tm new-session -d -s keep "sleep 3600"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Starts the program in a fresh session of the given size. The pane records
# the terminal settings before and after, the exit status and a marker.
start() {  # name cols rows
  local n=$1
  tm kill-session -t t >/dev/null 2>&1
  rm -f "$work/$n".*
  tm new-session -d -x "$2" -y "$3" -s t \
    "cd '$work'; stty -g > $n.before; sh -c 'echo \$\$ > $n.pid; exec \"$bin\"'; echo \$? > $n.rc; stty -g > $n.after; echo BACK-AT-SHELL; sleep 60"
  tm set-option -t t window-size manual >/dev/null 2>&1
}
screen() { tm capture-pane -p -t t; }
# Sends keys one at a time: the menu drops keys typed ahead of its repaint,
# and a lone Esc followed at once by a letter would read as an Alt-key.
press() { local k; for k in "$@"; do tm send-keys -t t "$k"; sleep 0.5; done; }
# Sends one key and waits for its effect; a key that a busy machine let the
# menu drop (it discards keys typed ahead of its repaint) is sent once more.
# Only for keys that do nothing where they are not expected.
step() {  # key text-that-shows-the-effect
  tm send-keys -t t "$1"
  waitfor "$2" 4 && return 0
  tm send-keys -t t "$1"
  waitfor "$2" 6
}
gone() {  # text [seconds]: waits until the text has left the screen
  local i
  for ((i = 0; i < ${2:-5} * 10; i++)); do
    screen | grep -qF -- "$1" || return 0
    sleep 0.1
  done
  return 1
}
waitfor() {  # text [seconds]
  local i
  for ((i = 0; i < ${2:-10} * 10; i++)); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  return 1
}
finished() {  # name: the program ended and the terminal is as it was
  local n=$1 i
  for ((i = 0; i < 100; i++)); do [ -s "$work/$n.after" ] && break; sleep 0.1; done
  [ -s "$work/$n.after" ] || { fail "$n: the program did not end"; return 1; }
  cmp -s "$work/$n.before" "$work/$n.after" || fail "$n: terminal settings not restored"
  waitfor BACK-AT-SHELL 5 || fail "$n: the normal screen did not come back"
  screen | grep -qF "BBS/Offline Librarian" && fail "$n: the program's screen was left behind"
  cat "$work/$n.rc"
}

# 1. The splash, the menu, Ctrl-C is only a key, a confirmed Exit quits.
start keys 80 25
if waitfor "Professional"; then
  screen | grep -qF "██" || fail "keys: code page 437 banner not shown as Unicode"
  tm send-keys -t t Enter
  waitfor "BBS/Offline Librarian" 5 || fail "keys: no title box after the splash"
  screen | grep -qF "▓▓▓▓" || fail "keys: code page 437 desktop not shown as Unicode"
  tm send-keys -t t C-c
  sleep 0.3
  [ -s "$work/keys.after" ] && fail "keys: Ctrl-C ended the program"
  step Down "Open an existing Tollery database" || fail "keys: Down did not open the File menu"
  tm send-keys -t t Escape
  gone "Open an existing Tollery database" || fail "keys: Esc did not close the File menu"
  sleep 0.3
  step q "Exit Tollery and return" || fail "keys: q did not open the Quit menu"
  step x "Exit Program to DOS?" || fail "keys: q x did not ask to exit"
  step Y "TOLLERY PROFESSIONAL LIBRARIAN" || fail "keys: no closing box"
  tm send-keys -t t Enter
  rc=$(finished keys) && [ "${rc##*$'\n'}" = 0 ] || fail "keys: exit status ${rc:-none}, wanted 0"
  [ -e "$work/FILETYPE.TLF" ] && [ -e "$work/BCODE.NDF" ] || fail "keys: the auxiliary tables were not made"
else
  fail "keys: the splash screen did not appear"; screen
fi

# 2. Signals from outside end the program and give the terminal back.
for sig in TERM HUP INT; do
  start "sig$sig" 80 25
  if waitfor "Professional"; then
    kill -s "$sig" "$(cat "$work/sig$sig.pid")"
    out=$(finished "sig$sig") || true
    case "$out" in *FAIL*) echo "$out"; failures=$((failures + 1));; esac
    echo "sig$sig: exit status ${out##*$'\n'}"
  else
    fail "sig$sig: the splash screen did not appear"
  fi
done

# 3. Stopped and continued from outside: the screen comes back and still works.
start stop 80 25
if waitfor "Professional"; then
  tm send-keys -t t Enter
  waitfor "BBS/Offline Librarian" 5 || fail "stop: no title box after the splash"
  pid=$(cat "$work/stop.pid")
  kill -STOP "$pid"; sleep 0.2
  tm send-keys -t t C-l  # the shell-less pane: just repaint noise
  kill -CONT "$pid"
  step Down "Open an existing Tollery database" || { fail "stop: no keys after continuing"; screen; }
  tm send-keys -t t Escape
  gone "Open an existing Tollery database" || fail "stop: Esc did not close the File menu"
  sleep 0.3
  step q "Exit Tollery and return" || fail "stop: q did not open the Quit menu"
  step x "Exit Program to DOS?" || fail "stop: q x did not ask to exit"
  step Y "TOLLERY PROFESSIONAL LIBRARIAN" || fail "stop: no closing box"
  tm send-keys -t t Enter
  rc=$(finished stop) && [ "${rc##*$'\n'}" = 0 ] || fail "stop: exit status ${rc:-none}, wanted 0"
else
  fail "stop: the splash screen did not appear"
fi

# 4. A terminal smaller than 80 x 25 gets a notice until it is resized.
start small 60 20
if waitfor "Terminal too small"; then
  screen | grep -qF "this one is 60 x 20" || fail "small: the notice does not give the size"
  screen | grep -qF "press Esc to leave" || fail "small: the notice does not say how to leave"
  press x  # keys at the notice do not reach the program
  tm resize-window -t t -x 80 -y 25
  waitfor "BBS/Offline Librarian" 10 || { fail "small: no redraw after the resize"; screen; }
  step q "Exit Tollery and return" || fail "small: q did not open the Quit menu"
  step x "Exit Program to DOS?" || fail "small: q x did not ask to exit"
  step Y "TOLLERY PROFESSIONAL LIBRARIAN" || fail "small: no closing box"
  press Enter
  finished small >/dev/null || true
else
  fail "small: no notice"; screen
fi

# 5. Most terminals open at 80 x 24: the program asks the terminal to resize
#    itself (tmux does not), shows the notice, and Esc there leaves with the
#    terminal restored and a message on the normal screen.
start esc 80 24
if waitfor "press Esc to leave"; then
  screen | grep -qF "this one is 80 x 24" || fail "esc: the notice does not give the size"
  press Escape
  rc=$(finished esc) && [ "${rc##*$'\n'}" = 1 ] || fail "esc: exit status ${rc:-none}, wanted 1"
  screen | grep -qF "tollery: the terminal is 80 x 24; Tollery needs 80 x 25" ||
    { fail "esc: no message on the normal screen"; screen; }
else
  fail "esc: no notice at 80 x 24"; screen
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "real-terminal check passed"
