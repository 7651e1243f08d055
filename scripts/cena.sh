# The live-session scene, for the end-to-end test, the demo and the latency
# benchmark: two X displays (host :H, viewer :V) at 1920x1080, a private
# PulseAudio on each side, the signalling server, the host's agent and the
# viewer's window, each side with its own HOME and machine folder.
#
# Source it, then:
#   cena_iniciar SENHA      start everything; sets CENA_H, CENA_V, CENA_URL,
#                           CENA_ID (host's nine digits) and CENA_DIR
#   cena_host CMD...        run CMD in the host's environment (display, sound, HOME)
#   cena_viewer CMD...      the same on the viewer's side
#   cena_parar              stop every process it started, by PID
#   cena_logs               the last lines of every process's log
# Nothing waits by sleeping: each step polls for what it needs, with a deadline.
# Programs come from CENA_BIN (default: build/bin of this checkout).

CENA_RAIZ=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
: "${CENA_BIN:=$CENA_RAIZ/build/bin}"
CENA_PIDS=()
declare -A CENA_PID=()

cena_falhar() {
  echo "cena: $*" >&2
  cena_logs >&2
  return 1
}

# esperar SEGUNDOS DESCRIÇÃO CMD...: polls CMD until it succeeds.
esperar() {
  local prazo=$((SECONDS + $1)) o_que=$2
  shift 2
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < prazo)) || { cena_falhar "esperei ${o_que} e não veio"; return 1; }
    sleep 0.05
  done
}

# esperar_linha SEGUNDOS NOME PADRÃO [ARQUIVO]: polls ARQUIVO (default
# NOME.log) for a line matching PADRÃO while the process started as NOME lives.
esperar_linha() {
  local prazo=$((SECONDS + $1)) nome=$2 padrao=$3 pid=${CENA_PID[$2]} arquivo=${4:-$CENA_DIR/$2.log}
  until grep -q -- "$padrao" "$arquivo" 2>/dev/null; do
    kill -0 "$pid" 2>/dev/null || { cena_falhar "$nome terminou antes de \"$padrao\""; return 1; }
    ((SECONDS < prazo)) || { cena_falhar "esperei \"$padrao\" de $nome e não veio"; return 1; }
    sleep 0.05
  done
}

# lancar NOME CMD...: starts CMD in the background, its output in NOME.log.
lancar() {
  local nome=$1
  shift
  "$@" >"$CENA_DIR/$nome.log" 2>&1 &
  CENA_PIDS+=($!)
  CENA_PID[$nome]=$!
}

# xvfb VARIÁVEL: a display of its own; Xvfb chooses a free number itself.
xvfb() {
  local fifo="$CENA_DIR/$1.displayfd"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset +extension GLX \
    >"$CENA_DIR/xvfb-$1.log" 2>&1 3>"$fifo" &
  CENA_PIDS+=($!)
  local n
  read -r -t 20 n <"$fifo" || { cena_falhar "Xvfb não subiu"; return 1; }
  printf -v "$1" ':%s' "$n"
}

# lado NOME: HOME, XDG folders, ProgramData and a PulseAudio for one side.
lado() {
  local d="$CENA_DIR/$1"
  mkdir -p "$d/home" "$d/config/qorbridge" "$d/dados" "$d/estado" "$d/maquina" "$d/run"
  chmod 700 "$d/run"
  printf '%s\n' "$CENA_URL" >"$d/config/qorbridge/servidor"
  XDG_RUNTIME_DIR="$d/run" lancar "pulse-$1" pulseaudio --system=false -n --daemonize=no --exit-idle-time=-1 \
    --realtime=no --high-priority=no --use-pid-file=no --log-target=stderr \
    "--load=module-native-protocol-unix socket=$d/pulse.sock auth-anonymous=1" \
    "--load=module-null-sink sink_name=cena"
  esperar 20 "o PulseAudio de $1" env PULSE_SERVER="unix:$d/pulse.sock" pactl info
}

# ambiente NOME DISPLAY: the side's environment, as `env` arguments in
# CENA_AMBIENTE_<NOME> (env execs the program, so a PID kept is the program's).
ambiente() {
  local d="$CENA_DIR/$1"
  local -n a="CENA_AMBIENTE_$1"
  a=(HOME="$d/home" XDG_CONFIG_HOME="$d/config" XDG_DATA_HOME="$d/dados" XDG_STATE_HOME="$d/estado"
     XDG_RUNTIME_DIR="$d/run" ProgramData="$d/maquina" PULSE_SERVER="unix:$d/pulse.sock" DISPLAY="$2")
}
# The program's own log of one side: qorbridge.log, or qorbridge-agente.log.
cena_log_do_programa() { echo "$CENA_DIR/$1/maquina/qorfabricante/qorbridge/logs/$2.log"; }

cena_host() { env "${CENA_AMBIENTE_host[@]}" "$@"; }
cena_viewer() { env "${CENA_AMBIENTE_viewer[@]}" "$@"; }

cena_iniciar() {
  local senha=${1:?senha}
  CENA_DIR=${CENA_DIR:-$(mktemp -d /tmp/qor-cena.XXXXXX)}
  xvfb CENA_H || return 1
  xvfb CENA_V || return 1
  lancar servidor "$CENA_BIN/qorbridge-servidor" --porta 0
  esperar_linha 20 servidor '^escutando ' || return 1
  # The server listens on every address; both sides reach it on loopback.
  CENA_URL=$(sed -n 's/^escutando \([^ ]*\).*/\1/p' "$CENA_DIR/servidor.log" | head -n1 | sed 's|//0\.0\.0\.0:|//127.0.0.1:|')
  lado host || return 1
  lado viewer || return 1
  ambiente host "$CENA_H"
  ambiente viewer "$CENA_V"
  local saida
  saida=$(cena_host "$CENA_BIN/qorbridge" --definir-senha-fixa "$senha") || { cena_falhar "--definir-senha-fixa: $saida"; return 1; }
  CENA_ID=$(grep -o '[0-9]\{3\} [0-9]\{3\} [0-9]\{3\}' <<<"$saida" | tr -d ' ')
  [ -n "$CENA_ID" ] || { cena_falhar "sem ID na saída: $saida"; return 1; }
  lancar agente env "${CENA_AMBIENTE_host[@]}" "$CENA_BIN/qorbridge" --agente
  esperar_linha 30 agente 'agente conectado à sinalização' "$(cena_log_do_programa host qorbridge-agente)" || return 1
  lancar viewer env "${CENA_AMBIENTE_viewer[@]}" "$CENA_BIN/qorbridge"
  # Mapped, not merely created: keys and focus go nowhere before that.
  esperar 30 "a janela do viewer" env DISPLAY="$CENA_V" xdotool search --onlyvisible --name '^Qor Bridge$' || return 1
}

# cena_pintor: the colour-block client on the host, over the whole screen;
# what it receives goes to CENA_DIR/digitado.txt and CENA_DIR/cliques.txt.
cena_pintor() {
  lancar pintor env "${CENA_AMBIENTE_host[@]}" "$CENA_BIN/pintor_de_teste" --texto "$CENA_DIR/digitado.txt" \
    --cliques "$CENA_DIR/cliques.txt"
  esperar_linha 20 pintor '^pronto '
}

# cena_conectar SENHA: types the host's ID and the password into the viewer's
# window and presses Enter, once the viewer is registered with the server.
cena_conectar() {
  esperar_linha 30 viewer 'janela conectada à sinalização' "$(cena_log_do_programa viewer qorbridge)" || return 1
  local janela
  janela=$(cena_viewer xdotool search --onlyvisible --name '^Qor Bridge$' | head -n1)
  # Asked again until the display says the window has it: a request made
  # while the window was not yet viewable is refused, and the keys typed next
  # would reach no one.
  focada() { cena_viewer xdotool windowfocus "$janela" && [ "$(cena_viewer xdotool getwindowfocus)" = "$janela" ]; }
  esperar 20 "o foco na janela do viewer" focada || return 1
  cena_viewer xdotool type --delay 30 "$CENA_ID"
  cena_viewer xdotool key Tab
  cena_viewer xdotool type --delay 30 "$1"
  cena_viewer xdotool key Return
}

cena_logs() {
  local f
  for f in "$CENA_DIR"/*.log "$CENA_DIR"/*/maquina/qorfabricante/qorbridge/logs/*.log; do
    [ -e "$f" ] || continue
    echo "── ${f#"$CENA_DIR"/} (últimas linhas)"
    tail -n 15 "$f"
  done
}

cena_parar() {
  local p
  for p in "${CENA_PIDS[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${CENA_PIDS[@]}"; do wait "$p" 2>/dev/null; done
  CENA_PIDS=()
}
