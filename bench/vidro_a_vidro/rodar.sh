#!/bin/bash
# Glass to glass: how long a change drawn on the host's screen takes to show
# on the viewer's, how many of the scene's frames arrive, the bytes the host
# sends and the CPU both sides spend, in a live session between two local
# displays.
#
# It runs the shared latency harness (its scene, its probes, its analysis)
# with our programs in place of its VNC pair: the signalling server, the
# host's agent on the harness's host display and the viewer's window on its
# viewer display, brought up by the same scene as the end-to-end test
# (scripts/cena.sh). The viewer is driven as a person would: the host's ID
# and password typed into its connect card, Enter, and F11 once the picture
# shows, so the picture fills the screen at "Tamanho real" (1:1), where the
# viewer's probe looks for it. The peer the harness was written for runs in
# the same invocation, interleaved, when it is installed.
#
#   bench/vidro_a_vidro/rodar.sh [-t SEGUNDOS] [-n RODADAS] [-p PROBE_US] [-r "60 30"] [VARIANTE...]
#     VARIANTE: qorbridge (ours) and x0vncserver (the peer); default both,
#     the peer only when X0tigervnc and vncviewer are installed.
#     Default: 3 rounds of 20 s at 60 Hz, then at 30 Hz.
#
# Needs root (the harness counts bytes with nftables) and the displays :51
# and :52 free. The harness's folder comes from QOR_PERF (default: "perf"
# in the "shared" folder beside the repository); our programs from
# CENA_BIN (default build/bin). Runs and their logs stay in WORK
# (default /tmp/qor-vidro-a-vidro).
set -u

RAIZ=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

achar_o_medidor() {
  local c comum
  comum=$(git -C "$RAIZ" rev-parse --path-format=absolute --git-common-dir 2>/dev/null)
  for c in ${QOR_PERF:+"$QOR_PERF"} "$RAIZ/../shared/perf" ${comum:+"$comum/../../shared/perf"}; do
    [[ -r $c/run-vnc.sh && -r $c/scene.c && -r $c/probe.c && -r $c/analyze.py ]] && { cd "$c" && pwd; return; }
    [[ -n ${QOR_PERF:-} ]] && break   # a folder named by hand is the only one tried
  done
  return 1
}
QOR_PERF=$(achar_o_medidor) || {
  echo "vidro_a_vidro: não achei o medidor de latência (run-vnc.sh, scene.c, probe.c, analyze.py)" \
       "${QOR_PERF:+em $QOR_PERF }— aponte QOR_PERF para a pasta dele" >&2
  exit 2
}

WORK=${WORK:-/tmp/qor-vidro-a-vidro}
# shellcheck source=/dev/null
source "$QOR_PERF/run-vnc.sh"   # defines everything, runs nothing
source "$RAIZ/scripts/cena.sh"

# The password of the host's unattended access, new for each invocation:
# small letters and digits only, no Shift for xdotool to get wrong.
SENHA=$(tr -dc 'a-z0-9' </dev/urandom | head -c 20)
NOSSA_RODADA=0         # the run under way is ours (not the peer's)
FEITAS=()              # the run folders of this invocation that finished

# ---- the scene on the harness's displays --------------------------------
# The scene draws on the harness's host display already: no fresh ones.
xvfb() {
  case $1 in
    CENA_H) CENA_H=$HOST_DPY ;;
    CENA_V) CENA_V=$VIEW_DPY ;;
  esac
}
# Every process goes through the harness, which stops it by its PID.
lancar() {
  local nome=$1
  shift
  spawn "$nome" "$@"
  CENA_PID[$nome]=$SPAWNED
}

# A failed step shows the last lines of every log once.
LOGS_MOSTRADOS=0
eval "cena_$(declare -f cena_falhar)"
cena_falhar() {
  LOGS_MOSTRADOS=1
  cena_cena_falhar "$@"
}

eval "vnc_$(declare -f start_host_side)"
eval "vnc_$(declare -f start_viewer_side)"

start_host_side() {
  NOSSA_RODADA=0
  [[ $1 == qorbridge ]] || { vnc_start_host_side "$1"; return; }
  NOSSA_RODADA=1
  CENA_DIR=$RUN
  cena_iniciar "$SENHA" || return 1
  SERVER_PID=${CENA_PID[agente]}
}

start_viewer_side() {
  [[ $1 == qorbridge ]] || { vnc_start_viewer_side "$1"; return; }
  VIEWER_PID=${CENA_PID[viewer]}
  # The window is focused without moving the pointer: it stays in the middle
  # of the screen, so the remote pointer's marker is drawn there, away from
  # the strip in the top-left corner.
  cena_conectar "$SENHA" || return 1
  local log
  log=$(cena_log_do_programa viewer qorbridge)
  esperar_linha 60 viewer 'quadro RECEBIDO\|senha incorreta' "$log" || return 1
  if ! grep -q 'quadro RECEBIDO' "$log"; then
    cena_falhar "o host recusou a senha digitada no viewer"
    return 1
  fi
  cena_viewer xdotool key F11
}

# ---- what the harness measures -------------------------------------------
arvore() {            # arvore PID: the process and everything below it
  local c
  [[ -n ${1:-} && -d /proc/$1 ]] || return 0
  echo "$1"
  for c in $(cat /proc/"$1"/task/*/children 2>/dev/null); do arvore "$c"; done
}

# A side may run part of its work in child processes: count them too.
cpu_ticks() {
  local p total=0 t
  for p in $(arvore "$1"); do
    t=$(sed 's/.*) //' "/proc/$p/stat" 2>/dev/null | awk '{ print $12 + $13 }')
    total=$((total + ${t:-0}))
  done
  echo "$total"
}

# Our host sends from ports chosen at run time (QUIC's socket, the relay's
# socket, the signalling connection): the counter matches the peer's fixed
# port and two sets, filled with the host's own ports before the window.
nft_setup() {
  nft delete table inet "$NFT_TABLE" 2>/dev/null
  nft -f - <<EOF
table inet $NFT_TABLE {
    counter tx { }
    set udp_do_host { type inet_service; }
    set tcp_do_host { type inet_service; }
    chain out {
        type filter hook output priority 0; policy accept;
        oifname "lo" meta l4proto { tcp, udp } th sport $PORT counter name "tx"
        oifname "lo" udp sport @udp_do_host counter name "tx"
        oifname "lo" tcp sport @tcp_do_host counter name "tx"
    }
}
EOF
}

portas_do_host() {    # portas_do_host udp|tcp: local ports of the host's sockets
  local pids
  pids=$(arvore "${PROC[server]}" | paste -sd'|')
  [[ -n $pids ]] || return 0
  ss -H -a -n -p "--$1" 2>/dev/null | grep -E "pid=($pids)," |
    awk '{ n = split($4, a, ":"); print a[n] }' | sort -un
}

contar_portas_do_host() {
  local proto portas
  : >"$RUN/portas.txt"
  for proto in udp tcp; do
    portas=$(portas_do_host "$proto" | paste -sd,)
    nft flush set inet "$NFT_TABLE" "${proto}_do_host"
    [[ -n $portas ]] && nft add element inet "$NFT_TABLE" "${proto}_do_host" "{ $portas }"
    echo "$proto ${portas:-nenhuma}" >>"$RUN/portas.txt"
  done
}

# fios SUFIXO: every thread of both sides with its CPU ticks so far, for the
# share of each thread in the window (estagios.py).
fios() {
  local lado p t
  for lado in server viewer; do
    for p in $(arvore "${PROC[$lado]}"); do
      for t in /proc/"$p"/task/*; do
        [[ -r $t/stat ]] || continue
        sed 's/.*) //' "$t/stat" 2>/dev/null |
          awk -v l="$lado" -v tid="${t##*/}" -v nome="$(tr ' ' '_' <"$t/comm" 2>/dev/null)" '{ print l, tid, nome, $12 + $13 }'
      done
    done
  done >"$RUN/fios_$1.txt"
}

eval "harness_$(declare -f sample)"
sample() {
  ((NOSSA_RODADA)) && [[ $1 == start ]] && contar_portas_do_host
  harness_sample "$1"
  # The programs' logs carry wall-clock times: the window's ends on that clock.
  ((NOSSA_RODADA)) && echo "relogio_${1}_ns=$(date +%s%N)" >>"$RUN/relogio.env"
  ((NOSSA_RODADA)) && fios "$1"
  if ((NOSSA_RODADA)) && [[ $1 == end ]]; then
    # A socket opened inside the window (a new path) would not have counted.
    local antes depois
    antes=$(cat "$RUN/portas.txt")
    depois=$(for p in udp tcp; do echo "$p $(portas_do_host $p | paste -sd,)"; done | sed 's/ $/ nenhuma/')
    [[ $antes == "$depois" ]] || echo "portas do host mudaram na janela: antes {$antes} depois {$depois}" >>"$RUN/avisos.txt"
  fi
}

caminho_da_sessao() { # which path the session ran on, from both sides' logs
  local logs=("$(cena_log_do_programa host qorbridge-agente)" "$(cena_log_do_programa viewer qorbridge)") c=()
  grep -qs 'sessão QUIC estabelecida por FURO DIRETO' "${logs[@]}" && c+=(direto)
  grep -qs 'sessão QUIC estabelecida PELO RELAY' "${logs[@]}" && c+=(relay)
  grep -qs 'indo para o WebRTC' "${logs[@]}" && c+=(webrtc)
  ((${#c[@]})) || c=(desconhecido)
  local IFS=+
  echo "${c[*]}"
}

eval "harness_$(declare -f run_one)"
run_one() {
  harness_run_one "$@"
  local s=$?
  ((s == 0)) && FEITAS+=("$RUN")
  if [[ $1 == qorbridge && -d $RUN ]]; then
    echo "$1 ${RATE}Hz #$2: caminho $(caminho_da_sessao); portas do host: $(paste -sd' ' "$RUN/portas.txt" 2>/dev/null)" |
      tee -a "$RUN/summary.txt"
    ((s == 0)) && "$PY" "$RAIZ/bench/vidro_a_vidro/estagios.py" "$RUN" "$1 ${RATE}Hz #$2"
    [[ -e $RUN/avisos.txt ]] && cat "$RUN/avisos.txt"
    ((s == 0 || LOGS_MOSTRADOS)) || cena_falhar "a rodada falhou"
    LOGS_MOSTRADOS=0
  fi
  return $s
}

# ---- the invocation -------------------------------------------------------
taxas="60 30"
rodadas=3
args=()
OPTIND=1
while getopts t:n:p:r: opt; do
  case $opt in
    t | p) args+=("-$opt" "$OPTARG") ;;
    n) rodadas=$OPTARG ;;
    r) taxas=$OPTARG ;;
    *) echo "uso: $0 [-t SEGUNDOS] [-n RODADAS] [-p PROBE_US] [-r \"60 30\"] [VARIANTE...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
variantes=("$@")
if ((${#variantes[@]} == 0)); then
  variantes=(qorbridge)
  if command -v X0tigervnc >/dev/null && command -v vncviewer >/dev/null; then
    variantes+=(x0vncserver)
  else
    echo "vidro_a_vidro: sem X0tigervnc/vncviewer, o par de referência não roda (apt-get install tigervnc-scraping-server tigervnc-viewer)" >&2
  fi
fi
if [[ " ${variantes[*]} " == *" qorbridge "* ]]; then
  for programa in qorbridge qorbridge-servidor; do
    [[ -x $CENA_BIN/$programa ]] || {
      echo "vidro_a_vidro: falta $CENA_BIN/$programa; compile antes (cmake --build build --target qorbridge qorbridge-servidor)" >&2
      exit 2
    }
  done
fi
((EUID == 0)) || { echo "vidro_a_vidro: o contador de bytes (nftables) exige root" >&2; exit 2; }

echo "alvos: p50 <= 16 ms, p99 <= 30 ms, >= 59 fps entregues da cena de 60 Hz, <= 10 Mbit/s, CPU do host <= 1.5 núcleo"
echo "referência medida pelo par neste tipo de máquina (x0vncserver, 60 Hz): 40.7 fps, p50 37.0 ms, p99 55.7 ms, 19.6 Mbit/s"
status=0
for taxa in $taxas; do
  main -r "$taxa" -n "$rodadas" "${args[@]}" "${variantes[@]}" || status=1
done
# CPU seconds in the window, as cores.
for r in "${FEITAS[@]}"; do
  "$PY" - "$r/metrics.json" <<'EOF'
import json, sys, re
from pathlib import Path
m = json.loads(Path(sys.argv[1]).read_text())
env = dict(l.split("=", 1) for l in (Path(sys.argv[1]).parent / "window.env").read_text().split())
s = (float(env["t_end_ns"]) - float(env["t_start_ns"])) / 1e9
print(f"{m['label']}: núcleos host {m['cpu_server'] / s:.2f} viewer {m['cpu_viewer'] / s:.2f}")
EOF
done
exit $status
