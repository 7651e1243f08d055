#!/usr/bin/env bash
# A live session between two qorbridge processes on two X displays, the
# viewer driven only with xdotool and the scene's programs, the host seen only
# through its display and its sound server. Every step polls for what it
# expects, with a deadline; a failure prints the last lines of every log.
set -uo pipefail
source "$(dirname "$0")/../../../../scripts/cena.sh"

SENHA=senha-da-cena-ao-vivo
# A passing run leaves nothing behind; a failing one keeps its logs.
terminar() {
  local estado=$?
  cena_parar
  if [ "$estado" -eq 0 ]; then
    rm -rf "${CENA_DIR:-}"
  elif [ -n "${CENA_DIR:-}" ]; then
    echo "cena: registros mantidos em $CENA_DIR" >&2
  fi
}
trap terminar EXIT

passo() { echo "── $*"; }
falhar() { cena_falhar "$@"; exit 1; }

# ate SEGUNDOS DESCRIÇÃO CMD...: like esperar, but ends the test on failure.
ate() { esperar "$@" || exit 1; }

cena_iniciar "$SENHA" || exit 1
cena_pintor || exit 1
echo "host $CENA_H ID $CENA_ID · viewer $CENA_V · servidor $CENA_URL · $CENA_DIR"

passo "senha errada primeiro: o diálogo de senha"
cena_conectar "errada-de-proposito" || exit 1
log_viewer=$(cena_log_do_programa viewer qorbridge)
esperar_linha 30 viewer 'senha incorreta' "$log_viewer" || exit 1
# The dialog (white) over the home screen (#EEF2F7) at the window's centre
# takes the keyboard: the right password and Enter.
eval "$(cena_viewer xdotool getwindowgeometry --shell "$(cena_viewer xdotool search --onlyvisible --name '^Qor Bridge$' | head -n1)")"
dialogo_aberto() { [ "$(cena_viewer "$CENA_BIN/conferir_cena" cor $((X + WIDTH / 2)) $((Y + HEIGHT / 2)))" = ffffff ]; }
ate 20 "o diálogo de senha" dialogo_aberto
cena_viewer xdotool type --delay 30 "$SENHA"
cena_viewer xdotool key Return

passo "a imagem do host no viewer, blocos nos lugares"
ate 60 "os blocos do host no viewer" cena_viewer "$CENA_BIN/conferir_cena" blocos
read -r _ ix iy il ia < <(cena_viewer "$CENA_BIN/conferir_cena" blocos)
echo "imagem em $ix,$iy ${il}x$ia"
caminho=$(grep -o 'estabelecida por [A-Z ]*' "$log_viewer" | tail -n1)
echo "caminho: ${caminho:-desconhecido}"

passo "o ponteiro e o clique"
# A point of the picture and where it lands on the host's 1920x1080 screen.
px=$((ix + il * 3 / 10)) py=$((iy + ia * 6 / 10))
hx=$(((px - ix) * 1920 / il)) hy=$(((py - iy) * 1080 / ia))
ponteiro_perto() {
  local x y
  eval "$(cena_host xdotool getmouselocation --shell)"
  x=$X y=$Y
  ((x - hx <= 3 && hx - x <= 3 && y - hy <= 3 && hy - y <= 3))
}
cena_viewer xdotool mousemove "$px" "$py"
ate 15 "o ponteiro do host perto de $hx,$hy" ponteiro_perto
cena_viewer xdotool click 1
ate 15 "o clique no cliente do host" grep -q '^clique ' "$CENA_DIR/cliques.txt"

passo "o teclado"
cena_viewer xdotool type --delay 40 "ola mundo"
cena_viewer xdotool key Return
digitado_certo() { [ "$(cat "$CENA_DIR/digitado.txt" 2>/dev/null; echo .)" = "ola mundo
." ]; }
ate 20 "\"ola mundo\\n\" no cliente do host" digitado_certo

passo "o som"
"$CENA_BIN/conferir_cena" gerar_tom "$CENA_DIR/tom.raw" 20
lancar tom env "${CENA_AMBIENTE_host[@]}" pacat --playback -d cena --raw --format=s16le --rate=48000 --channels=2 \
  "$CENA_DIR/tom.raw"
tom_no_viewer() {
  cena_viewer timeout 2 parec -d cena.monitor --raw --format=s16le --rate=48000 --channels=2 >"$CENA_DIR/gravado.raw"
  "$CENA_BIN/conferir_cena" tom "$CENA_DIR/gravado.raw"
}
ate 15 "o tom de 440 Hz no monitor do viewer" tom_no_viewer

passo "o clipboard nos dois sentidos"
printf 'do host para o viewer' | cena_host xclip -selection clipboard
ate 20 "o texto do host no clipboard do viewer" \
  bash -c '[ "$(env "$@" xclip -o -selection clipboard)" = "do host para o viewer" ]' _ "${CENA_AMBIENTE_viewer[@]}"
printf 'do viewer para o host' | cena_viewer xclip -selection clipboard
ate 20 "o texto do viewer no clipboard do host" \
  bash -c '[ "$(env "$@" xclip -o -selection clipboard)" = "do viewer para o host" ]' _ "${CENA_AMBIENTE_host[@]}"

passo "um arquivo de 3 MiB solto na janela do viewer"
head -c 3145728 /dev/urandom >"$CENA_DIR/solto.bin"
soma=$(sha256sum <"$CENA_DIR/solto.bin" | cut -d' ' -f1)
cena_viewer "$CENA_BIN/arrastar_arquivo" "$px" "$py" "$CENA_DIR/solto.bin" || falhar "a janela do viewer não aceitou o arquivo"
recebido="$CENA_DIR/host/dados/qorbridge/recebidos/solto.bin"
chegou() { [ -f "$recebido" ] && [ "$(sha256sum <"$recebido" | cut -d' ' -f1)" = "$soma" ]; }
ate 60 "solto.bin nos recebidos do host com o mesmo SHA-256" chegou
entregue() {
  grep 'qor_viewer::arquivos' "$log_viewer" | tail -n1 | grep -q 'arquivo entregue e conferido pelo host nome="solto.bin"'
}
ate 20 "a entrega como última linha de transferência do viewer" entregue

echo "sessão ao vivo: tudo conferido (caminho ${caminho:-desconhecido})"
