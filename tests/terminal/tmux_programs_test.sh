#!/usr/bin/env bash
# Real-terminal checks in an 80 x 25 tmux window: hallo's greeting on the
# second row, kept after the end; `hallo | cat`; every key of the keyboard
# list arriving in keycodes with its code; a key wait using no CPU.
# usage: tmux_programs_test.sh HALLO KEYCODES   (exit 77 = skipped)
set -u
hallo=$1
keycodes=$2
if ! command -v tmux >/dev/null 2>&1; then
  echo "tmux missing: skipped (scripts/deps.sh installs it)"
  exit 77
fi
sock="zamtest-$$"
t() { tmux -L "$sock" "$@"; }
fail=0
check() {  # check "what" condition...
  local what=$1; shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; fail=1; fi
}
cleanup() { t kill-server >/dev/null 2>&1; }
trap cleanup EXIT

# Pipe: the greeting as plain text.
out=$("$hallo" | cat)
check "hallo | cat prints the greeting" test "$out" = $'\nHallo Welt...'

export LANG=C.UTF-8 LC_ALL=C.UTF-8
t -u -f /dev/null new-session -d -s z -x 80 -y 25 "env PS1='$ ' TERM=tmux-256color bash --norc --noprofile" || exit 1
t set -g default-terminal tmux-256color
sleep 0.5
t send-keys -t z "clear" Enter
sleep 0.3
fresh() {  # clear the pane and wait until the old screen is gone
  t send-keys -t z "clear" Enter
  for _ in $(seq 100); do
    [ "$(t capture-pane -t z -p | grep -c .)" -le 1 ] && return 0
    sleep 0.05
  done
}
wait_for() {  # wait_for PATTERN: until the pane shows it (10 s at most)
  for _ in $(seq 200); do
    t capture-pane -t z -p | grep -q -- "$1" && return 0
    sleep 0.05
  done
  return 1
}

# hallo in the terminal.
t send-keys -t z "$hallo; echo rc=\$?" Enter
wait_for "^rc=[0-9]" || true
pane=$(t capture-pane -t z -p)
check "greeting at the start of the second row after the end" \
  test "$(sed -n 2p <<<"$pane")" = "Hallo Welt..."
check "first row empty" test -z "$(sed -n 1p <<<"$pane" | tr -d ' ')"
check "exit code 0" grep -q "^rc=0" <<<"$pane"
[ $fail -ne 0 ] && { echo "--- pane:"; echo "$pane"; }

# keycodes: every key of the list.
fresh; t send-keys -t z "$keycodes; echo kc=\$?" Enter
wait_for "Zweimal Esc" || { echo "FAIL keycodes did not start"; exit 1; }
sleep 0.3

# Idle at a key wait: CPU time of the process over one second.
pane_pid=$(t display -p -t z '#{pane_pid}')
kpid=$(pgrep -P "$pane_pid" -f "$keycodes" | head -1)
if [ -n "$kpid" ]; then
  a=$(awk '{print $14+$15}' /proc/$kpid/stat)
  sleep 0.5
  b=$(awk '{print $14+$15}' /proc/$kpid/stat)
  check "key wait uses no CPU ($((b - a)) ticks in 0.5 s)" test $((b - a)) -le 1
fi

# key (tmux name or literal text), expected code
keys=(
  "a 0061" "Z 005A" "-l:ä 0084" "-l:ö 0094" "-l:ü 0081" "-l:ß 00E1" "-l:Ä 008E" "-l:Ö 0099"
  "-l:Ü 009A" "-l:é 0082" "Enter 000D" "BSpace 0008" "Tab 0009" "BTab 800F"
  "C-s 0013" "C-q 0011" "C-c 0003" "C-z 001A" "C-a 0001" "C-w 0017"
  "Up 8048" "Down 8050" "Left 804B" "Right 804D" "Home 8047" "End 804F"
  "PPage 8049" "NPage 8051" "IC 8052" "DC 8053"
  "F1 803B" "F2 803C" "F3 803D" "F4 803E" "F5 803F" "F6 8040" "F7 8041" "F8 8042"
  "F9 8043" "F10 8044" "C-Left 8073" "C-Right 8074" "C-Home 8077" "C-End 8075"
  "M-a 801E" "M-d 8020" "M-x 802D" "Escape 001B"
)
batch=()
flush_batch() {
  local lastk=${batch[${#batch[@]}-1]}
  wait_for "^${lastk##* } Klasse" || true   # the program has taken the batch
  local screen
  screen=$(t capture-pane -t z -p)
  local k
  for k in "${batch[@]}"; do
    local code=${k##* }
    local name=${k% *}
    check "key ${name#-l:} arrives as $code" grep -q "^$code Klasse" <<<"$screen"
  done
  t send-keys -t z C-l   # a separator key, so repeated codes stay apart
  batch=()
}
for k in "${keys[@]}"; do
  name=${k% *}
  if [[ $name == -l:* ]]; then t send-keys -t z -l "${name#-l:}"; else t send-keys -t z "$name"; fi
  if [[ $name == Escape ]]; then sleep 0.06; else sleep 0.015; fi  # Esc needs its gap
  batch+=("$k")
  [ ${#batch[@]} -ge 12 ] && flush_batch
done
[ ${#batch[@]} -gt 0 ] && flush_batch
# The euro sign has no code page 437 code: refused, no line.
before=$(t capture-pane -t z -p | grep -c "Klasse")
t send-keys -t z -l "€"
sleep 0.3
after=$(t capture-pane -t z -p | grep -c "Klasse")
check "euro sign refused" test "$before" = "$after"

t send-keys -t z Escape
sleep 0.1
t send-keys -t z Escape
wait_for "^kc=[0-9]" || true
pane=$(t capture-pane -t z -p)
check "keycodes ends with Esc Esc, exit code 0" grep -q "^kc=0" <<<"$pane"
check "last screen kept after the end" grep -q "^001B Klasse" <<<"$pane"

# A plain xterm entry (8 colours, 64 colour pairs, other key strings in
# terminfo): the keys still arrive.
fresh; t send-keys -t z "TERM=xterm $keycodes; echo kx=\$?" Enter
wait_for "Zweimal Esc" || { echo "FAIL keycodes under TERM=xterm did not start"; exit 1; }
sleep 0.3
keys=("C-Left 8073" "Home 8047" "End 804F" "F1 803B" "F10 8044" "M-a 801E" "DC 8053" "-l:ü 0081")
for k in "${keys[@]}"; do
  name=${k% *}
  if [[ $name == -l:* ]]; then t send-keys -t z -l "${name#-l:}"; else t send-keys -t z "$name"; fi
  sleep 0.06
  batch+=("$k")
done
flush_batch
t send-keys -t z Escape
sleep 0.1
t send-keys -t z Escape
wait_for "^kx=[0-9]" || true
check "keycodes under TERM=xterm ends with exit code 0" grep -q "^kx=0" <<<"$(t capture-pane -t z -p)"

# Signals.  SIGTERM at a key wait ends as QUIT (exit code 0), SIGINT ends
# at once; the terminal modes are restored either way.
modes_before=$(t send-keys -t z "clear; stty -g > /tmp/zam-stty-$$-a" Enter; sleep 0.3; cat /tmp/zam-stty-$$-a)
fresh; t send-keys -t z "$keycodes; echo kt=\$?" Enter
wait_for "Zweimal Esc" || true
kpid=$(pgrep -P "$(t display -p -t z '#{pane_pid}')" -f "$keycodes" | head -1)
[ -n "$kpid" ] && kill -TERM "$kpid"
wait_for "^kt=[0-9]" || true
check "SIGTERM at a key wait ends as QUIT with exit code 0" grep -q "^kt=0" <<<"$(t capture-pane -t z -p)"
fresh; t send-keys -t z "$keycodes" Enter
wait_for "Zweimal Esc" || true
kpid=$(pgrep -P "$(t display -p -t z '#{pane_pid}')" -f "$keycodes" | head -1)
[ -n "$kpid" ] && kill -INT "$kpid"
sleep 0.3   # bash drops the rest of a command line killed by SIGINT
t send-keys -t z "echo ki=\$?" Enter
wait_for "^ki=[0-9]" || true
check "SIGINT ends the program (exit 130)" grep -q "^ki=130" <<<"$(t capture-pane -t z -p)"
t send-keys -t z "stty -g > /tmp/zam-stty-$$-b" Enter
sleep 0.3
check "terminal modes restored after the signals" test "$modes_before" = "$(cat /tmp/zam-stty-$$-b)"
rm -f /tmp/zam-stty-$$-a /tmp/zam-stty-$$-b

# SIGHUP (the window closed): the program ends at its key wait, it does not
# linger on a terminal that is gone.
t new-window -d -t z -n hup "$keycodes"
sleep 0.5
hpid=$(pgrep -P "$(t display -p -t z:hup '#{pane_pid}')" 2>/dev/null | head -1)
[ -z "$hpid" ] && hpid=$(t display -p -t z:hup '#{pane_pid}')
t kill-window -t z:hup
gone=1
for _ in $(seq 40); do kill -0 "$hpid" 2>/dev/null || { gone=0; break; }; sleep 0.05; done
check "SIGHUP ends the program" test $gone -eq 0

# A terminal smaller than 80 x 25 gets a notice; enlarged, the screen shows.
t resize-window -t z -x 60 -y 20
sleep 0.2
fresh; t send-keys -t z "$keycodes; echo ks=\$?" Enter
check "small terminal notice" wait_for "zu klein"
t resize-window -t z -x 80 -y 25
check "screen shown once the terminal is large enough" wait_for "Zweimal Esc"
t send-keys -t z Escape
sleep 0.1
t send-keys -t z Escape
wait_for "^ks=[0-9]" || true
exit $fail
